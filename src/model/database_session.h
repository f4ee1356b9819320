#pragma once

// Opens the database of the alias and fills the process-wide values read
// from it: the folders, the sender company and the numbering switches.
// Throws the database's error when it cannot be opened.
void OpenSession();
// Closes the database and lets go of its folder.
void CloseSession();
