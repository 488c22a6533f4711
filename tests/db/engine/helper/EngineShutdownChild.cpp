// Leaves databases, tables and a temporary database open when it returns, so that the
// engine's shut-down has to close and free them. Arguments: a folder. Prints "ready"
// when everything is open; the parent then checks the files it left.
#include <cstdio>
#include <string>

#include "db/engine/QorTable_Database.h"
#include "db/engine/QorTable_Session.h"
#include "tests/db/engine/DatasetStandIn.h"

namespace {

struct Form : TComponent {
  Form() : TComponent(nullptr) {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  // Made before the engine, so freed after its shut-down, as a program's forms are.
  static Form form;
  static standin::Dataset tracks, notes, memoryRows;
  try {
    auto* container = new TQorDatabase(&form);
    container->SetDatabaseName("Shut");
    container->SetDatabaseFileName(folder + "/shut.mbd");
    container->Password = "pw";
    container->Open();
    standin::CreateTable(container->Manager, "tracks");
    standin::CreateTable(container->Manager, "notes");
    // One table belongs to the database (its close closes it), one only keeps the
    // store in use, so shut-down frees its data manager and then the store.
    tracks.Open(*container, "tracks");
    notes.Open(*container, "notes", false);
    for (int i = 0; i < 25; ++i) standin::AddRow(*tracks.Table, "track " + std::to_string(i), 2000 + i);
    for (int i = 0; i < 7; ++i) standin::AddRow(*notes.Table, "note " + std::to_string(i), i);

    auto* memory = new TQorDatabase(&form);
    memory->SetDatabaseName("memory");
    memory->Open();
    standin::CreateTable(memory->Manager, "rows");
    memoryRows.Open(*memory, "rows", false);
    standin::AddRow(*memoryRows.Table, "in memory", 1);

    TQorDatabase* temporary = DefaultSession()->OpenDatabase(folder, "", nullptr);
    if (!temporary->GetConnected()) return 3;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 4;
  }
  std::printf("ready\n");
  return 0;
}
