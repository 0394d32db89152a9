// Ray geometry core: refraction at the flat water surface, scene grids, splat and colour.
#pragma once
