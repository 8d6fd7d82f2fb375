// The user file rebuilt with longer records and the new conferences' bits cleared.
#pragma once

void UpdateUserFile();
