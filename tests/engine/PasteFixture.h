// Paste Tag after "Select All" in the default tag-field chooser, shared by the engine's
// and its window's tests: the chooser is answered by the caller, the copied tag pasted,
// and mutagen reads what reached the file.
#pragma once

#include <functional>
#include <string>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"

namespace enginetest {

// Pastes into a tagged MP3 a copied tag with another title, lyrics, picture and original
// artist, with the fields Choose picks in the default chooser (engine.Dialogs answers
// it). The title must arrive; lyrics, picture and original artist, whose boxes are
// disabled, must stay as they were.
inline void PasteAndCheck(TAudioFile& engine, const testsupport::TempDir& dir) {
  engine.SetTagMode(2);
  const std::string target = CopyOf("mp3v2", dir, "paste_target");
  const auto before = Dump("mp3v2", target);
  ASSERT_TRUE(before.count("lyrics") && before.count("picture") && before.count("orartist"));
  engine.FileName = W(target);
  engine.FormatKind = engine.GetFormatKind();
  ASSERT_TRUE(engine.LoadFile());
  TTagFull copied = engine.Tag;
  copied.Title = u"Вставленное";
  copied.Lyrics = u"Other lyrics";
  copied.Image = "not a picture";
  copied.OrArtist = u"Other or. artist";
  engine.SelectDefaultFields(engine.Fields);
  TTagFieldMask chosen;
  engine.ChooseFieldsDefault(chosen);
  ASSERT_TRUE(engine.Confirmed);
  engine.Fields = chosen;
  engine.Tag = copied;
  engine.Files.Clear();
  engine.Files.Add(W(target));
  engine.SaveTags();
  EXPECT_TRUE(engine.Failures.empty());
  const auto after = Dump("mp3v2", target);
  EXPECT_EQ(after.at("title"), "Вставленное");
  for (const char* kept : {"lyrics", "picture", "orartist"}) EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
}

}  // namespace enginetest
