// OWNER: settings (app/settings*). Definitions of the settings record.
#include "common/types_settings.h"

Settings settings;
