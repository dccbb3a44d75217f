// placeholder
#include "bounded.h"
