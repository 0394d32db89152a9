// What both bottom layouts compute once per render.
#include "render/bottom.h"

BottomCommon Bottom_Common_Of(const ParamValues& values, double bottomAlbedo,
                              const SpectralArray& attenuation) {
    BottomCommon c{};
    c.s = Image_Scene(values.scene);
    c.bottomAlbedo = bottomAlbedo;
    c.order = {static_cast<int>(values.Int("samplesX")), static_cast<int>(values.Int("samplesY")),
               0};
    c.sun = Sun_Refract(c.s.sunElevation, c.s.sunAzimuth, c.s.waterIndex);
    c.sunTransmit = Sun_Transmit(c.sun);
    c.eye = {c.s.eyeX, c.s.eyeY, c.s.eyeHeight, c.s.waterIndex};
    c.attenuation = attenuation;
    c.xBar = &values.Block("xBar");
    c.yBar = &values.Block("yBar");
    c.zBar = &values.Block("zBar");
    c.sampleArea = c.s.stepY * c.s.stepX;
    c.indexSq = c.s.waterIndex * c.s.waterIndex;
    return c;
}
