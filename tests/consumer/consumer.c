/* A host built outside this project against the installed library (tests/consumer/CMakeLists.txt
 * through find_package, scripts/package_check.sh through pkg-config): one capture of a raw dump.
 *   consumer TUNING.xml CAPTURE.raw
 * prints the main frames as "slot frameType evComp iso expoTime", one line each. */
#include <stdio.h>
#include <stdlib.h>

#include <QelvoAEV2.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: consumer TUNING.xml CAPTURE.raw\n");
        return 2;
    }
    static CommonInParamT common;
    static FrameInParamT frame;
    static AeOutputData out;
    FILE* raw = fopen(argv[2], "rb");
    if (raw == NULL) {
        perror(argv[2]);
        return 1;
    }
    const int complete = fread(&common, sizeof common, 1, raw) == 1 && fread(&frame, sizeof frame, 1, raw) == 1;
    fclose(raw);
    if (!complete) {
        fprintf(stderr, "%s: not a raw dump of one capture\n", argv[2]);
        return 1;
    }
    if (InitQelvoAEAlgo(argv[1]) != 0) {
        fprintf(stderr, "InitQelvoAEAlgo refused %s\n", argv[1]);
        return 1;
    }
    const int32_t result = SetFrameExpo(&common, &frame, &out);
    DeinitQelvoAEAlgo();
    if (result != 0) {
        fprintf(stderr, "SetFrameExpo returned %d\n", (int)result);
        return 1;
    }
    for (int slot = 0; slot < QAE_FRAME_SLOTS; ++slot) {
        const EVCompISOExpoTime* f = &out.mainFrames[slot];
        printf("%d %d %d %d %d\n", slot, (int)f->frameType, (int)f->evComp, (int)f->iso, (int)f->expoTime);
    }
    return 0;
}
