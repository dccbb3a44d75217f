#include "XmlConfig.h"
