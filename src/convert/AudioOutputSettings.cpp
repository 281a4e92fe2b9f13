/*
 * The single program-wide output-format settings record, at its defaults.
 */
#include "convert/AudioOutputSettings.h"

OutputFormatSettings AudioOutputSettings;
