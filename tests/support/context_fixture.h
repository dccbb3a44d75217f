// Contexts for the tests: one created through the public entry (ScopedContext, for tests of the
// entry points and of what a capture through them leaves), and one of the test's own that the steps
// are handed directly (LocalContext), both initialised the way InitQelvoAEAlgo does it.
#ifndef QAE_TEST_CONTEXT_FIXTURE_H
#define QAE_TEST_CONTEXT_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AlgoInterface.h"
#include "QelvoAEV2.h"
#include "QelvoAeTypes.h"
#include "capture_builder.h"

// Writes `xml` to a temporary file that lives as long as the object.
class TempTuningFile {
public:
    explicit TempTuningFile(const std::string& xml)
    {
        char name[] = "/tmp/qae_tuning_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            std::FILE* f = fdopen(fd, "w");
            std::fputs(xml.c_str(), f);
            std::fclose(f);
        }
    }
    ~TempTuningFile()
    {
        std::remove(path_.c_str());
    }
    const char* Path() const
    {
        return path_.c_str();
    }

private:
    std::string path_;
};

// Creates the instance through the public entry and removes it again; every
// parameter takes the value an empty <AEConfig/> leaves it at unless `xml` says otherwise.
class ScopedContext {
public:
    explicit ScopedContext(const std::string& xml = "<AEConfig/>") : file_(xml)
    {
        DeinitQelvoAEAlgo();
        ok_ = InitQelvoAEAlgo(file_.Path()) == 0;
    }
    ~ScopedContext()
    {
        DeinitQelvoAEAlgo();
    }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

    bool Ok() const
    {
        return ok_ && g_pQelvoAe != nullptr;
    }
    QelvoAe& Ctx() const
    {
        return *g_pQelvoAe;
    }

private:
    TempTuningFile file_;
    bool ok_ = false;
};

// A context value of the test's own, holding the parameter set InitQelvoAEAlgo would build from
// `xml`: the built-in values, a full load of the file and the exposure tables. The library's one
// global is left alone; the steps under test are handed Ctx(). The set of the empty <AEConfig/> is
// loaded once per test process and copied.
class LocalContext {
public:
    explicit LocalContext(const std::string& xml = "<AEConfig/>")
    {
        if (xml == "<AEConfig/>") {
            static const LocalContext empty(Load(xml));
            ae_ = empty.ae_;
            ok_ = empty.ok_;
        } else {
            *this = Load(xml);
        }
    }

    bool Ok() const
    {
        return ok_;
    }
    QelvoAe& Ctx()
    {
        return ae_;
    }

private:
    struct Loaded {};
    explicit LocalContext(Loaded) {}
    static LocalContext Load(const std::string& xml)
    {
        LocalContext c{Loaded{}};
        const TempTuningFile file(xml);
        c.ok_ = Init(c.ae_, file.Path());
        return c;
    }

    QelvoAe ae_{};
    bool ok_ = false;
};

// The plan of a host record for one step, written back into the record when the object goes, as
// the driver writes it: `Step(ae, RecordPlan(cb.Out()).Plan())` leaves the record as a capture would.
class RecordPlan {
public:
    explicit RecordPlan(AeOutputData& record) : record_(record), plan_(PlanOf(record)) {}
    ~RecordPlan()
    {
        WritePlan(plan_, record_);
    }
    RecordPlan(const RecordPlan&) = delete;
    RecordPlan& operator=(const RecordPlan&) = delete;

    FramePlan& Plan()
    {
        return plan_;
    }

private:
    AeOutputData& record_;
    FramePlan plan_;
};

// A test that starts from a fresh default context and a default capture: Ae() and Isp() reach
// the context, cb holds the host records.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.Ok());
    }
    QelvoAe& Ae()
    {
        return ctx.Ctx();
    }
    IspInfoT& Isp()
    {
        return ctx.Ctx().mISP;
    }

    ScopedContext ctx;
    CaptureBuilder cb;
};

#endif
