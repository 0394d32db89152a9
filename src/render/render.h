// Lake image renderers: the seven image modes and their driver steps.
#pragma once

#include "driver/modes.h"
