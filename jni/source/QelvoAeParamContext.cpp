// The parameter set of the library's own context: built-in values and the loads of
// InitQelvoAEAlgo and RefreshManualAE, through the loader of QelvoAeParameters.cpp.
#include <cstring>

#include "QelvoAeParameters.h"
#include "XmlConfig.h"
#include "ohos_log.h"

void SetDefaultEvTab()
{
    WriteSectionBuiltins(Ctx(), AIRAW_EV);
}

void SetDefaultEllipPara()
{
    WriteSectionBuiltins(Ctx(), ELLIP);
}

void SetDefaultBaseAePara()
{
    WriteSectionBuiltins(Ctx(), BASE_AE);
}

void SetDefaultSuberNightPara()
{
    WriteSectionBuiltins(Ctx(), SUPER_NIGHT);
}

void SetDefaultAEParamers()
{
    if (g_pQelvoAe == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return;
    }
    WriteParameterBuiltins(Ctx());
}

void LoadGlobalParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, GLOBAL, QUIET_LOAD);
}

void LoadRHdrParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, RHDR, QUIET_LOAD);
}

void LoadExpoTableParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, EXPO_TABLE, QUIET_LOAD);
}

void LoadAirawParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, AIRAW, QUIET_LOAD);
}

void LoadEVAndExLongExpoTable(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, AIRAW_EV, QUIET_LOAD);
}

void LoadEllipParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, ELLIP, QUIET_LOAD);
}

void LoadBaseAeParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, BASE_AE, QUIET_LOAD);
}

void LoadSuperNightParameters(XmlConfig& xmlCfg)
{
    LoadParameterSection(Ctx(), xmlCfg, SUPER_NIGHT, QUIET_LOAD);
}

void LoadSimpleParameters(XmlConfig& xmlCfg)
{
    LoadParameterSet(Ctx(), xmlCfg, QAE_LOAD_SIMPLE, QUIET_LOAD);
}

int32_t LoadParameters(const char* filePath, int32_t mode)
{
    if (g_pQelvoAe == nullptr || filePath == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    return LoadParameterFile(Ctx(), filePath, mode, QUIET_LOAD);
}
