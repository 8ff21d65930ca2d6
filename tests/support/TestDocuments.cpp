// Every test program keeps the saved files of the tests that choose no folder
// in one of its own, made when the program starts and removed when it ends:
// a test never writes into the player's Documents, and test processes running
// side by side never share saved files.

#include "platform/Settings.h"
#include "tests/support/TempDir.h"

namespace {

struct ProcessDocuments {
    TempDir folder;
    ProcessDocuments() { platformSettings().documentsPath = folder.path(); }
};

const ProcessDocuments documents;

}  // namespace
