/* A host written in plain C11: it must compile against the public header and link. */
#include <stdio.h>
#include <string.h>

#include "QelvoAEV2.h"

int main(void)
{
    static CommonInParamT common;
    static FrameInParamT frame;
    static AeOutputData out;
    memset(&common, 0, sizeof common);
    memset(&frame, 0, sizeof frame);
    memset(&out, 0, sizeof out);

    /* Without an instance a capture is refused and the output is left alone. */
    if (g_pQelvoAe != NULL || SetFrameExpo(&common, &frame, &out) != -1 || out.mainFrames[0].iso != 0) {
        fprintf(stderr, "capture without instance was not refused\n");
        return 1;
    }
    if (CheckErro(&common, NULL) != 12) {
        fprintf(stderr, "null frame array not reported\n");
        return 1;
    }
    frame.iso = 100;
    frame.expoTime = 10000;
    if (CheckErro(&common, &frame) != 22) {
        fprintf(stderr, "valid records rejected\n");
        return 1;
    }
    DeinitQelvoAEAlgo();
    printf("c_host ok: sizeof(FrameInParamT)=%zu sizeof(AeOutputData)=%zu\n", sizeof(FrameInParamT),
           sizeof(AeOutputData));
    return 0;
}
