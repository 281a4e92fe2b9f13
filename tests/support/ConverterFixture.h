#pragma once
// The batch converter (or another converting job window) over a main window of its own, its
// destination a fresh folder, rows written straight into its job grid; the component is the
// scripted one unless a test asks for the real one.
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
        if (form && engine && platform::Forms::all().contains(form))
            for (int i = 0; form->IsBusy() && i < 1000; ++i)
                engine->running ? engine->finishDone() : engine->finishAborted();
        Engines::InstallConverterEngine({});
        JobFormTest::TearDown();
    }

    // A converting job window, loaded as the tool hand-over loads it; destination the test's folder.
    template <class W> W *openJobWindow(bool scripted = true)
    {
        if (!main)
            open();
        freshOptions();
        if (scripted)
            Engines::InstallConverterEngine([this](QObject *parent) {
                engine = new ScriptedConverter(parent);
                return engine;
            });
        W *window = platform::Forms::get<W>();
        form = window;
        job = window;
        Engines::InstallConverterEngine({});
        form->txtToPath->setEditText(out);
        return window;
    }

    // The batch converter, target MP3.
    g_frmConverter *openConverter(bool scripted = true)
    {
        g_frmConverter *converter = openJobWindow<g_frmConverter>(scripted);
        converter->cboTargetFormat->setCurrentIndex(2);
        return converter;
    }

    // Chooses a name pattern, adding it to the list when it is not there.
    void usePattern(const QString &pattern)
    {
        if (form->cboFileName->findText(pattern) < 0)
            form->cboFileName->addItem(pattern);
        form->cboFileName->setCurrentIndex(form->cboFileName->findText(pattern));
    }

    ConverterJobForm *form = nullptr;
    ScriptedConverter *engine = nullptr;
};

} // namespace fixtures
