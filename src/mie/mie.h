// Mie scattering of one sphere and its sweep over the bands (mode H).
#pragma once

#include "driver/modes.h"
