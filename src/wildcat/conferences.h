// Conference descriptions: one CONFDESC.DAT record per tagged echo.
#pragma once

void AppendConferences();
