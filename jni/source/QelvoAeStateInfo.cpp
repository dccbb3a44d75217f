#include "QelvoAeStateInfo.h"
