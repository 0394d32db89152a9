// Spline tools: grid completion (mode S), forward projection (P), inverse mapping (Q).
#pragma once

#include "driver/modes.h"
