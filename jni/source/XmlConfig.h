#ifndef QELVO_XML_CONFIG_H
#define QELVO_XML_CONFIG_H

#include "QelvoAeTypes.h"

#endif
