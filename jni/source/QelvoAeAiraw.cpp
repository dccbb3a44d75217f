#include "QelvoAeAiraw.h"
