#pragma once
// The batch converter over a main window of its own, its destination a fresh folder, rows written
// straight into its job grid; the component is the scripted one unless a test asks for the real one.
#include "convert/g_frmConverter.h"
#include "engines/Engines.h"
#include "support/JobFormFixture.h"
#include "support/ScriptedConverter.h"

namespace fixtures {

class ConverterTest : public JobFormTest
{
protected:
    void TearDown() override
    {
        // a window keeps itself open while busy: end what a test left running
        if (platform::Forms::loaded<g_frmConverter>() == form && form && engine)
            for (int i = 0; form->IsBusy() && i < 1000; ++i)
                engine->running ? engine->finishDone() : engine->finishAborted();
        Engines::InstallConverterEngine({});
        JobFormTest::TearDown();
    }

    // The converter, loaded as the tool hand-over loads it; target MP3, destination the test's folder.
    g_frmConverter *openConverter(bool scripted = true)
    {
        if (!main)
            open();
        freshOptions();
        if (scripted)
            Engines::InstallConverterEngine([this](QObject *parent) {
                engine = new ScriptedConverter(parent);
                return engine;
            });
        form = platform::Forms::get<g_frmConverter>();
        job = form;
        Engines::InstallConverterEngine({});
        form->txtToPath->setEditText(out);
        form->cboTargetFormat->setCurrentIndex(2);
        return form;
    }

    // Chooses a name pattern, adding it to the list when it is not there.
    void usePattern(const QString &pattern)
    {
        if (form->cboFileName->findText(pattern) < 0)
            form->cboFileName->addItem(pattern);
        form->cboFileName->setCurrentIndex(form->cboFileName->findText(pattern));
    }

    g_frmConverter *form = nullptr;
    ScriptedConverter *engine = nullptr;
};

} // namespace fixtures
