// The parameter set of the library's own context: built-in values and the loads of
// InitQelvoAEAlgo and RefreshManualAE, through the loader of QelvoAeParameters.cpp.
#include <cstring>

#include "QelvoAeParameters.h"
#include "XmlConfig.h"
#include "ohos_log.h"

// The AIRAW_EV id covers the ratio scales, the EV tables and the face weights; scalar limits such
// as OzMoonShortExpoEV belong to AIRAW and are not part of this section.
void SetDefaultEvTab(QelvoAe& ae)
{
    WriteSectionBuiltins(ae, AIRAW_EV);
}

void SetDefaultEllipPara(QelvoAe& ae)
{
    WriteSectionBuiltins(ae, ELLIP);
}

void SetDefaultBaseAePara(QelvoAe& ae)
{
    WriteSectionBuiltins(ae, BASE_AE);
}

void SetDefaultSuberNightPara(QelvoAe& ae)
{
    WriteSectionBuiltins(ae, SUPER_NIGHT);
}

void SetDefaultAEParamers(QelvoAe& ae)
{
    WriteParameterBuiltins(ae);
}

void LoadGlobalParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, GLOBAL, QUIET_LOAD);
}

void LoadRHdrParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, RHDR, QUIET_LOAD);
}

// Shares its XML path with LoadRHdrParameters, but only the EXPO_TABLE keys belong to this
// section, so a reload of the RHDRControl branch needs both loaders.
void LoadExpoTableParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, EXPO_TABLE, QUIET_LOAD);
}

void LoadAirawParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, AIRAW, QUIET_LOAD);
}

void LoadEVAndExLongExpoTable(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, AIRAW_EV, QUIET_LOAD);
}

void LoadEllipParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, ELLIP, QUIET_LOAD);
}

void LoadBaseAeParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, BASE_AE, QUIET_LOAD);
}

void LoadSuperNightParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSection(ae, xmlCfg, SUPER_NIGHT, QUIET_LOAD);
}

// Unlike the section loaders above, this one selects a parameter set by a load mode instead of a
// section id.
void LoadSimpleParameters(QelvoAe& ae, XmlConfig& xmlCfg)
{
    LoadParameterSet(ae, xmlCfg, QAE_LOAD_SIMPLE, QUIET_LOAD);
}

int32_t LoadParameters(QelvoAe& ae, const char* filePath, int32_t mode)
{
    // A null path is refused here, before the loader is called, so the parameters in ae keep their
    // current values.
    if (filePath == nullptr) {
        QAE_LOGE("ptr is nullptr");
        return RET_ERR;
    }
    return LoadParameterFile(ae, filePath, mode, QUIET_LOAD);
}
