#pragma once
#include "app/mdlModes.h"
#include "app/mdlSupportedDestination.h"
#include "convert/AudioOutputSettings.h"
#include "engines/Engines.h"
#include "support/FormsReset.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

// Tests of the output formats start from an installed settings root with empty format groups,
// the offered formats of this edition and the real converter; each ends with every window unloaded.
class FormatSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mdlModes::InitModes();
        testenv::ClearRegistry();
        testenv::CreateSettingsRoot();
        mdlSupportedDestination::InitDestinationFlags();
        AudioOutputSettings = OutputFormatSettings();
        Engines::InstallConverterEngine({});
    }
    void TearDown() override
    {
        testenv::UnloadAllForms();
        Engines::InstallConverterEngine({});
        mdlSupportedDestination::InitDestinationFlags();
    }

    static void store(const QString &subkey, const QString &name, const QString &value)
    {
        ASSERT_TRUE(testenv::StoreSetting(subkey, name, value));
    }
};
