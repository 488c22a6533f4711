// CREATE, DROP and ALTER TABLE; CREATE and DROP INDEX.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/engine/QorTable.h"
#include "db/engine/QorTable_Utils.h"
#include "db/sql/ETblLexer.h"
#include "db/sql/ETblSQLCommand.h"
#include "db/sql/QorTable_Query.h"
#include "db/storage/ESingleFileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace etblsqlddl {

// Parses and runs the statements that create, drop and alter tables and create and drop indexes.
// Each Parse walks the token cursor and only fills fields of its command; the later Execute turns
// those fields into a table component and calls the engine, so Parse must have succeeded first.
// The three table commands share the item parser and the component set-up, with zero or a flag
// marking an option that was not given. CREATE and ALTER share the primary key step too. ALTER
// works out the new columns, indexes and settings from the open table, then copies every row into
// a newly built one.
constexpr std::uint16_t TableNameTypes =
    TokenTypeBit(tktString) | TokenTypeBit(tktBracketedString) | TokenTypeBit(tktReservedWord);

// These types must be followed by a length in parentheses; for the others the parser reads no
// length and Size stays 0.
bool IsSizedType(std::uint8_t Type) { return Type == ftString || Type == ftBytes || Type == ftWideString; }

// Gives 1 to 4 so that 0 can mean an unknown name here and "not given" in BlobCompression. The
// engine's own scale starts at 0, so users of the value subtract one: "max" gives 4 and is stored
// as 3.
std::int32_t CompressionLevelOf(const std::string& Name) {
  const std::string u = UpperCase(Name);
  if (u == "NONE") return 1;
  if (u == "FASTEST") return 2;
  if (u == "DEFAULT") return 3;
  if (u == "MAX") return 4;
  return 0;
}

// Whether a table's index list shows the per-field automatic indexes ("@" and "@@"
// besides the row identity's).
bool HasAutoIndexes(TQorDataset& T) {
  // The row identity's index also begins with "@", so it is left out by name; otherwise it alone
  // would make the answer true.
  const std::string rowId = "@" + T.GetDataManager()->TableHeader.IdFieldName;
  for (int i = 0; i < T.IndexDefs().Count(); ++i) {
    const std::string& n = T.IndexDefs().Items(i)->Name;
    if (!n.empty() && n[0] == '@' && !SameText(n, rowId)) return true;
  }
  return false;
}

// Compares whole names without regard to case, so a field ID is not found in a list that holds
// only ORDERID.
bool NamesField(const std::string& List, const std::string& Field) {
  TStringList names;
  SplitFieldList(List, names);
  for (int i = 0; i < names.Count(); ++i)
    if (SameText(names.Get(i), Field)) return true;
  return false;
}

}  // namespace etblsqlddl

using namespace etblsqlddl;

// ---------------------------------------------------------------------------------
// Shared parts

void TQorDDLTableManipulation::ParseTableName() {
  // IsNameToken also accepts a quoted string, which is no table name here, so that type is refused
  // separately.
  if (!IsNameToken() || Token.TokenType == tktQuotedString) Fail(ecDDLTableNameExpected);
  if (IsWord("MEMORY")) {
    InMemoryTarget = true;
    AdvanceExpecting(TableNameTypes, ecTableNameExpected, true);
  }
  TableName = Token.Text;
}

// Each branch reads one item together with the separator after it, so at the foot of the loop the
// current token is a comma or the closing parenthesis. A new branch must keep to this, or the loop
// would end or go on at the wrong place.
void TQorDDLTableManipulation::ParseItems(bool Alter) {
  // The current token is "(".
  auto separator = [&](std::int32_t Code) {
    if (!AdvanceToken() || (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis)) Fail(Code);
  };
  for (;;) {
    // Steps off the opening parenthesis or the last comma. An empty list and a comma before the
    // closing parenthesis both fail here, since a parenthesis is no name.
    if (!AdvanceToken() || !IsNameToken()) Fail(ecColumnNameExpected);
    if (IsWord("PASSWORD")) {
      if (!AdvanceToken() || Token.TokenType != tktQuotedString) Fail(ecTablePasswordExpected);
      Password = Token.Text;
      separator(ecPasswordSeparatorExpected);
    } else if (Alter && IsWord("NEW")) {
      if (!AdvanceToken() || Token.TokenType != tktReservedWord || !IsWord("PASSWORD")) Fail(ecTablePasswordExpected);
      if (!AdvanceToken() || Token.TokenType != tktQuotedString) Fail(ecTablePasswordExpected);
      NewPassword = Token.Text;
      // A flag of its own, because an empty new password is a valid request: it must replace the
      // old one in ALTER, not count as "not given".
      PasswordChanged = true;
      separator(ecPasswordSeparatorExpected);
    } else if (IsWord("BLOBCOMPRESSIONLEVEL")) {
      if (!AdvanceToken() || (Token.TokenType != tktString && Token.TokenType != tktReservedWord))
        Fail(ecBlobCompressionExpected);
      BlobCompression = CompressionLevelOf(Token.Text);
      if (BlobCompression == 0) Fail(ecBlobCompressionUnknown);
      separator(ecBlobCompressionSeparatorExpected);
    } else if (IsWord("BLOBBLOCKSIZE")) {
      if (!AdvanceToken() || Token.TokenType != tktInt) Fail(ecBlobBlockSizeExpected);
      // A size of 0 has the same effect as leaving the option out, as both MakeTable and ALTER
      // test for more than 0.
      BlobBlockSize = StrToInt(Token.Text);
      separator(ecBlobBlockSizeSeparatorExpected);
    } else if (IsWord("LASTAUTOINC")) {
      if (!AdvanceToken() || Token.TokenType != tktInt) Fail(ecLastAutoIncValueExpected);
      // 0 counts as not given: CREATE then leaves the counter alone and ALTER carries over the one
      // in the table's header.
      LastAutoInc = StrToInt(Token.Text);
      separator(ecLastAutoIncSeparatorExpected);
    } else if (IsWord("AUTOINDEXES") || IsWord("NOAUTOINDEXES")) {
      AutoIndexes = IsWord("AUTOINDEXES");
      AutoIndexesGiven = true;
      separator(ecPasswordSeparatorExpected);
    } else if (IsWord("PRIMARY") && [&] {
                 TToken next;
                 // Only looks ahead, so when KEY does not follow, the cursor has not moved and
                 // PRIMARY is read as a column name by the last branch.
                 return Lexer->PeekToken(next) && next.TokenType == tktReservedWord &&
                     next.ReservedWord == TSQLWord::Key;
               }()) {
      AdvanceToken();  // KEY
      // A key list must open with "(": without it nothing says what the key is.
      if (!AdvanceToken() || Token.TokenType != tktLeftParenthesis) Fail(ecColumnsOpenParen);
      // A second PRIMARY KEY item replaces the first instead of adding to its columns.
      PrimaryKeyFields->Clear();
      for (;;) {
        if (!AdvanceToken() ||
            (Token.TokenType != tktString && Token.TokenType != tktBracketedString &&
             Token.TokenType != tktReservedWord))
          Fail(ecKeyFieldExpected);
        PrimaryKeyFields->Add(Token.Text);
        if (!AdvanceToken() || (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis))
          Fail(ecKeyFieldSeparatorExpected);
        // This parenthesis closes the key list only; the separator read after the loop belongs to
        // the item list.
        if (Token.TokenType == tktRightParenthesis) break;
      }
      separator(ecPasswordSeparatorExpected);
    } else {
      TQorFieldDef def;
      def.Name = Token.Text;
      // MODIFY starts from 2 so that a column named without NULL or NOT NULL keeps the setting it
      // has. Action must therefore be set before the items are parsed.
      def.Nullable = Alter && Action == 2 ? 2 : 1;
      // Reads the type from the current token. For a sized type followed by (20) it sets Size to
      // 20 and stops on that closing parenthesis; the loop below advances before it tests, so the
      // parenthesis is not taken for the end of the items.
      auto readType = [&] {
        def.DataType = SQLTypeCode(Token.Text);
        if (def.DataType == 0) Fail(ecColumnTypeUnknown);
        if (IsSizedType(def.DataType)) {
          if (!AdvanceToken() || Token.TokenType != tktLeftParenthesis) Fail(ecColumnSizeOpenParen);
          if (!AdvanceToken() || Token.TokenType != tktInt) Fail(ecColumnSizeExpected);
          def.Size = StrToInt(Token.Text);
          if (!AdvanceToken() || Token.TokenType != tktRightParenthesis) Fail(ecColumnSizeCloseParen);
        }
      };
      // CREATE needs a type straight after the name. ALTER leaves it to the loop below, since DROP
      // needs just the name and MODIFY may change only the nullability.
      if (!Alter) {
        if (!AdvanceToken() ||
            (Token.TokenType != tktString && Token.TokenType != tktBracketedString &&
             Token.TokenType != tktReservedWord))
          Fail(ecColumnTypeExpected);
        readType();
      }
      for (;;) {
        if (!AdvanceToken()) Fail(ecColumnSeparatorExpected);
        if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
        if (!IsNameToken()) Fail(ecColumnSeparatorExpected);
        if (IsWord("NOT")) {
          if (!AdvanceToken()) FailEnd(ecNotNullCutShort);
          // Anything but NULL after NOT is named, a number too.
          if (!IsWord("NULL")) Fail(ecNotNullExpected);
          def.Nullable = 0;
        } else if (IsWord("NULL")) {
          // With both NULL and NOT NULL given, the later one wins.
          def.Nullable = 1;
        } else if (Alter && def.DataType == 0 && SQLTypeCode(Token.Text) != 0) {
          // Reached only while no type has been read, so a column takes at most one.
          readType();
        }
      }
      FieldDefs.push_back(def);
    }
    if (Token.TokenType == tktRightParenthesis) return;
  }
}

std::unique_ptr<TQorDataset> TQorDDLTableManipulation::MakeTable(TQorQuery* Query, bool WithFields) {
  std::unique_ptr<TQorDataset> t = MakeQueryTable(Query, TableName, Password, InMemoryTarget);
  t->AutoIndexes = AutoIndexes;
  // Back to the engine's scale, which starts at 0. Without the test, an option not given would
  // become -1 and wrap to 255 in the byte.
  if (BlobCompression > 0) t->BLOBCompression = std::uint8_t(BlobCompression - 1);
  if (BlobBlockSize > 0) t->BLOBBlockSize = BlobBlockSize;
  if (WithFields)
    for (const TQorFieldDef& f : FieldDefs) t->FieldDefs().Add(f.Name, TFieldType(f.DataType), f.Size, f.Nullable == 0);
  return t;
}

// For key columns A and B the field list is "A,B" and the index name is made from "PK_A". Without
// key columns nothing is added, so callers need not test first.
void TQorDDLTableManipulation::AddPrimaryIndex(TQorDataset& Table) {
  if (PrimaryKeyFields->Count() == 0) return;
  std::string fields;
  for (int i = 0; i < PrimaryKeyFields->Count(); ++i) fields += (i ? "," : "") + PrimaryKeyFields->Get(i);
  Table.IndexDefs().Add(MakeTemporaryName("PK_" + PrimaryKeyFields->Get(0)), fields, TIndexOptions{ixPrimary});
}

// ---------------------------------------------------------------------------------
// CREATE TABLE

void TQorDDLCreateTable::Parse() {
  // The token current on entry is not tested; the table name is the one after it.
  ReadCurrentToken();
  if (!AdvanceToken()) throw ETblException(ecCommandEmpty);
  ParseTableName();
  if (!AdvanceToken() || Token.TokenType != tktLeftParenthesis) Fail(ecColumnsOpenParen);
  ParseItems(false);
  FailOnTrailingToken(ecDDLTrailingToken);
}

void TQorDDLCreateTable::Execute(TQorQuery* Query, bool) {
  std::unique_ptr<TQorDataset> t = MakeTable(Query, true);
  // Stands before the try block so that this error keeps its own code instead of being wrapped as
  // a failed creation.
  if (t->GetExists()) throw ETblException::CreateFmt(ecTableExists, {TableName});
  try {
    AddPrimaryIndex(*t);
    t->InternalCreateTable();
    if (LastAutoInc != 0) {
      t->Open();
      // The setter is handed one more than the value stated: LASTAUTOINC 100 passes 101. ALTER
      // does the same with the value it carries over.
      t->SetLastAutoIncValue(LastAutoInc + 1);
      t->Close();
    }
  } catch (const EESFSWrittenElsewhere&) {
    throw;  // its own message: the statement failed for no fault of the table
  } catch (const Exception& e) {
    throw ETblException::CreateFmt(ecCreateTableFailed, {e.Message});
  }
}

// ---------------------------------------------------------------------------------
// DROP TABLE

void TQorDDLDropTable::Parse() {
  ReadCurrentToken();
  if (!AdvanceToken()) throw ETblException(ecDropTableEmpty);
  ParseTableName();
  FailOnTrailingToken(ecDDLTrailingToken);
}

void TQorDDLDropTable::Execute(TQorQuery* Query, bool) {
  // The existence test is inside the block, unlike in CREATE, so a missing table is reported under
  // the same code as any other failed drop.
  try {
    std::unique_ptr<TQorDataset> t = MakeTable(Query, false);
    // Dropping what is not there is no success.
    if (!t->GetExists()) throw Exception("Table '" + TableName + "' does not exist");
    t->InternalDeleteTable();
  } catch (const EESFSWrittenElsewhere&) {
    // Handlers are tried in order, so this one stands before the general one and the error leaves
    // with its own type and message.
    throw;
  } catch (const Exception& e) {
    throw ETblException::CreateFmt(ecDropTableFailed, {e.Message});
  }
}

// ---------------------------------------------------------------------------------
// ALTER TABLE

void TQorDDLAlterTable::Parse() {
  ReadCurrentToken();
  if (!AdvanceToken()) throw ETblException(ecAlterTableEmpty);
  ParseTableName();
  if (!AdvanceToken()) FailEnd(ecAlterCutShort);
  if (IsWord("ADD")) Action = 0;
  else if (IsWord("DROP")) Action = 1;
  else if (IsWord("MODIFY")) Action = 2;
  else Fail(Token.TokenType == tktReservedWord ? ecAlterActionExpected : ecAlterActionUnexpected);
  if (!AdvanceToken()) FailEnd(ecAlterCutShort);
  if (Token.TokenType != tktLeftParenthesis) Fail(ecColumnsOpenParen);
  // Tokens after the closing parenthesis are not checked here, unlike in CREATE and DROP;
  // TrailingTokenCode supplies the error code for them.
  ParseItems(true);
}

void TQorDDLAlterTable::Execute(TQorQuery* Query, bool) {
  try {
    // The table as it is.
    std::unique_ptr<TQorDataset> old = MakeTable(Query, false);
    old->Open();
    // Must come before the index list is read below, both for the indexes to keep and for
    // HasAutoIndexes.
    old->RefreshIndexDefsFromTable();
    TQorDataManager& dm = *old->GetDataManager();
    struct Column {
      std::string Name;
      TFieldType Type;
      int Size;
      bool Required;
      std::string From;  // the old column it copies, empty for a new one
    };
    std::vector<Column> columns;
    // The list starts as the old table's columns in their order, and the statement is then applied
    // to it. Added columns go to the end; modified ones keep their place and their From name, so
    // their data is still copied.
    for (int i = 0; i < old->FieldDefs().Count(); ++i) {
      const TFieldDef* d = old->FieldDefs().Items(i);
      columns.push_back({d->Name, d->DataType, d->Size, d->Required, d->Name});
    }
    auto find = [&](const std::string& Name) {
      return std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return SameText(c.Name, Name); });
    };
    std::vector<std::string> dropped;
    for (const TQorFieldDef& f : FieldDefs) {
      // Looked up afresh for each definition, because push_back and erase below can invalidate
      // iterators into the vector.
      auto at = find(f.Name);
      if (Action == 0) {
        // The item parser lets ALTER omit the type, so the need for one in ADD is enforced here.
        if (f.DataType == 0) throw ETblException::CreateFmt(ecAlterColumnNotFound, {f.Name});
        columns.push_back({f.Name, TFieldType(f.DataType), int(f.Size), f.Nullable == 0, ""});
      } else if (Action == 1) {
        // DROP passes over a name the table does not have, while MODIFY raises an error for it.
        if (at != columns.end()) {
          // The name is saved before the erase, which invalidates the iterator.
          dropped.push_back(at->Name);
          columns.erase(at);
        }
      } else {
        if (at == columns.end()) throw ETblException::CreateFmt(ecAlterColumnNotFound, {f.Name});
        // Type and size change together or not at all: MODIFY (C NOT NULL) leaves both and sets
        // only Required, while a new type without NULL or NOT NULL leaves Required as it was.
        if (f.DataType != 0) {
          at->Type = TFieldType(f.DataType);
          at->Size = int(f.Size);
        }
        if (f.Nullable != 2) at->Required = f.Nullable == 0;
      }
    }
    // Indexes stay unless the statement restates the primary key or drops one of an
    // index's columns; automatic and temporary ones are made again as the table says.
    struct Index {
      std::string Name, Fields, Desc, CaseIns;
      TIndexOptions Options;
    };
    std::vector<Index> indexes;
    for (int i = 0; i < old->IndexDefs().Count(); ++i) {
      const TIndexDef* d = old->IndexDefs().Items(i);
      if (d->Name.empty() || d->Name[0] == '@' || d->Name[0] == '$') continue;
      if (d->Options.Contains(ixPrimary) && PrimaryKeyFields->Count() > 0) continue;
      bool lost = false;
      // One dropped column is enough to lose the whole index: an index on A and B goes when A is
      // dropped. This holds for the primary index too.
      for (const std::string& f : dropped) lost = lost || NamesField(d->Fields, f);
      if (!lost) indexes.push_back({d->Name, d->Fields, d->DescFields, d->CaseInsFields, d->Options});
    }
    // This and the settings below are worked out while the old table is open, since several come
    // from its header or index list. A value in the statement wins over the table's.
    const bool autoIndexes = AutoIndexesGiven ? AutoIndexes : HasAutoIndexes(*old);
    const std::int32_t lastAutoInc = LastAutoInc != 0 ? LastAutoInc : dm.TableHeader.LastAutoInc;
    const std::uint8_t compression =
        BlobCompression > 0 ? std::uint8_t(BlobCompression - 1) : dm.TableHeader.BLOBCompression;
    const std::int32_t blockSize = BlobBlockSize > 0 ? BlobBlockSize : old->BLOBBlockSize;
    const std::string password = PasswordChanged ? NewPassword : Password;

    old->Close();

    // The new table is built under the table's name from the old one moved aside, so
    // that a process ended at any moment leaves one of the two whole.
    old->RebuildTableAside([&](const std::string& BackupName) {
      // The source opens with the password given in the statement, as its data is still the old
      // table's; only the new table below gets the changed one.
      std::unique_ptr<TQorDataset> from = MakeTable(Query, false);
      from->TableName = BackupName;
      from->Open();
      TQorDataManager& bm = *from->GetDataManager();
      std::unique_ptr<TQorDataset> fresh = MakeTable(Query, false);
      // MakeTable set these properties from the statement alone, where an option not given means a
      // default. The values worked out above replace them, so that unmentioned settings survive
      // the rebuild.
      fresh->Password = password;
      fresh->Encrypted = !password.empty();
      fresh->AutoIndexes = autoIndexes;
      fresh->BLOBCompression = compression;
      fresh->BLOBBlockSize = blockSize;
      for (const Column& c : columns) fresh->FieldDefs().Add(c.Name, c.Type, c.Size, c.Required);
      for (const Index& x : indexes) {
        TIndexDef* d = fresh->IndexDefs().Add(x.Name, x.Fields, x.Options);
        d->DescFields = x.Desc;
        d->CaseInsFields = x.CaseIns;
      }
      // Adds an index only when the statement restates the key, which is the very case where the
      // old primary index was left out above, so the two never meet.
      AddPrimaryIndex(*fresh);
      fresh->InternalCreateTable();
      fresh->Open();
      TQorDataManager& fm = *fresh->GetDataManager();
      for (from->First(); !from->Eof(); from->Next()) {
        fresh->Append();
        TETblValue v;
        TETblValueGuard g(v);
        from->GetFieldValue(v, -1, true);
        fresh->SetFieldValue(v, -1);
        for (const Column& c : columns) {
          // A new column has nothing to copy and keeps what Append gave it, as does an AutoInc
          // column.
          if (c.From.empty() || c.Type == ftAutoInc) continue;
          // The numbers are looked up by name in each table because they can differ: dropping B
          // from A, B, C makes C the second column instead of the third.
          const std::int32_t at = bm.InternalGetFieldNo(c.From, false);
          const std::int32_t to = fm.InternalGetFieldNo(c.Name, false);
          if (at < 0 || to < 0) continue;
          from->GetFieldValue(v, at, true);
          fresh->SetFieldValue(v, to);
        }
        fresh->Post();
      }
      // Set after the last row is posted, so that the copying cannot change the counter
      // afterwards.
      fresh->SetLastAutoIncValue(lastAutoInc + 1);
      fresh->Close();
      from->Close();
    });
  } catch (const EESFSWrittenElsewhere&) {
    throw;
  } catch (const Exception& e) {
    throw ETblException::CreateFmt(ecAlterTableFailed, {e.Message});
  }
}

// ---------------------------------------------------------------------------------
// CREATE INDEX

void TQorDDLCreateIndex::Parse() {
  // Here the token current on entry is part of the statement, either UNIQUE or INDEX, so it is
  // tested before any advance.
  if (!ReadCurrentToken()) throw ETblException(ecCreateIndexEmpty);
  if (IsWord("UNIQUE")) {
    Unique = true;
    AdvanceExpecting(TokenTypeBit(tktReservedWord), 2052, true);
  }
  if (!IsWord("INDEX")) Fail(ecIndexKeywordExpected);
  if (!AdvanceToken() || !IsNameToken()) Fail(ecIndexNameExpected);
  IndexName = Token.Text;
  if (!AdvanceToken() || Token.TokenType != tktReservedWord || !IsWord("ON")) Fail(ecIndexOnExpected);
  if (!AdvanceToken() || !IsNameToken() || Token.TokenType == tktQuotedString) Fail(ecIndexTableExpected);
  TableName = Token.Text;
  if (!AdvanceToken() || Token.TokenType != tktLeftParenthesis) Fail(ecIndexOpenParen);
  for (;;) {
    if (!AdvanceToken() || !IsNameToken()) Fail(ecIndexFieldExpected);
    // PASSWORD may stand anywhere in the column list and adds no index field.
    if (IsWord("PASSWORD")) {
      if (!AdvanceToken() || Token.TokenType != tktQuotedString) Fail(ecIndexPasswordExpected);
      Password = Token.Text;
      if (!AdvanceToken()) FailEnd(ecCreateIndexCutShort);
    } else {
      TQorIndexField f;
      f.Name = Token.Text;
      // Words after the column name adjust it until a separator comes. Without any the column is
      // ascending and case-sensitive; of two opposite words the later wins, so DESC ASC gives
      // ascending.
      for (;;) {
        if (!AdvanceToken()) FailEnd(ecCreateIndexCutShort);
        if (Token.TokenType == tktComma || Token.TokenType == tktRightParenthesis) break;
        if (IsWord("ASC")) f.Descending = false;
        else if (IsWord("DESC")) f.Descending = true;
        else if (IsWord("CASE")) f.CaseInsensitive = false;
        else if (IsWord("NOCASE")) f.CaseInsensitive = true;
      }
      IndexFields.push_back(f);
    }
    if (Token.TokenType == tktRightParenthesis) break;
    // Can fail only after a password, since the column loop stops on nothing but a comma or a
    // closing parenthesis.
    if (Token.TokenType != tktComma) Fail(ecIndexFieldExpected);
  }
  TToken rest;
  if (Lexer->PeekToken(rest)) Fail(ecCreateIndexTrailing);
}

void TQorDDLCreateIndex::Execute(TQorQuery* Query, bool) {
  // Three parallel lists: columns A DESC, B NOCASE give fields "A;B", desc "A" and caseIns "B".
  std::string fields, desc, caseIns;
  for (const TQorIndexField& f : IndexFields) {
    fields += (fields.empty() ? "" : ";") + f.Name;
    if (f.Descending) desc += (desc.empty() ? "" : ";") + f.Name;
    if (f.CaseInsensitive) caseIns += (caseIns.empty() ? "" : ";") + f.Name;
  }
  // The index statements have no MEMORY word, hence false; the table is still an in-memory one
  // when the query itself is.
  std::unique_ptr<TQorDataset> t = MakeQueryTable(Query, TableName, Password, false);
  t->Open();
  // Option bits of an index header: 1 primary, 2 unique.
  t->GetDataManager()->AddIndex(IndexName, fields, Unique ? 2 : 0, desc, caseIns, false);
  t->Close();
}

// ---------------------------------------------------------------------------------
// DROP INDEX

void TQorDDLDropIndex::Parse() {
  ReadCurrentToken();
  if (!AdvanceToken()) FailEnd(ecDropIndexTableMissing);
  TableName = Token.Text;
  if (!AdvanceToken()) FailEnd(ecDropIndexDotMissing);
  if (Token.TokenType != tktDot) FailExpected(ecDropIndexDotExpected, ".");
  if (!AdvanceToken()) FailEnd(ecDropIndexNameMissing);
  IndexName = Token.Text;
  TToken next;
  // Looks ahead because the password is optional: without it the cursor stays on the index name,
  // ready for the trailing check below.
  if (Lexer->PeekToken(next) && next.TokenType == tktReservedWord && next.ReservedWord == TSQLWord::Password) {
    AdvanceToken();
    if (!AdvanceToken() || Token.TokenType != tktQuotedString) Fail(ecDropIndexPasswordExpected);
    Password = Token.Text;
  }
  if (Lexer->PeekToken(next)) {
    // Moves onto the extra token first, so that the error names it and not the last valid one.
    AdvanceToken();
    Fail(ecDropIndexUnexpected);
  }
}

void TQorDDLDropIndex::Execute(TQorQuery* Query, bool) {
  std::unique_ptr<TQorDataset> t = MakeQueryTable(Query, TableName, Password, false);
  t->Open();
  t->GetDataManager()->DeleteIndex(IndexName, false);
  t->Close();
}
