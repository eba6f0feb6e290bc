// Block finder: blocks, their places and statements, and the insertions that mark them.
#include "blocks.h"

#include <algorithm>

#include "generated.h"

namespace qb::qbcobc {

using qbmap::BlockKind;

namespace {

class Finder {
 public:
  Finder(ModuleInstrumentation& out, qbmap::MarkerMode mode) : out_(out), mode_(mode) {}

  void unit(const SourceUnit& u, std::vector<Insertion>& ins);
  // After every unit: the data items, now that the item count is known.
  void fill_data(const std::string& timestamp, const std::string& unit_path);

 private:
  ModuleInstrumentation& out_;
  qbmap::MarkerMode mode_;
  size_t sequence_ = 0;
  const SourceUnit* u_ = nullptr;
  std::vector<Insertion>* ins_ = nullptr;
  std::vector<uint32_t> source_of_file_;
  const Program* program_ = nullptr;
  const Paragraph* paragraph_ = nullptr;
  struct DataSlot {
    std::vector<Insertion>* list;
    size_t index;
    std::string header;  // section (and division) header to add, if any
  };
  std::vector<DataSlot> data_;

  const Token& tok(size_t k) const { return u_->scan.tokens[k]; }
  uint32_t source(const Token& t) const { return source_of_file_[t.file]; }

  void insert(size_t offset, std::vector<std::string> lines) {
    ins_->push_back(Insertion{offset, sequence_++, std::move(lines)});
  }

  size_t new_block(BlockKind kind, size_t token) {
    qbmap::Block b;
    b.number = static_cast<uint32_t>(out_.map.blocks.size() + 1);
    b.program = program_->name;
    b.section = paragraph_->section;
    b.paragraph = paragraph_->is_section ? "" : paragraph_->name;
    b.kind = kind;
    const Token& t = tok(std::min(token, u_->scan.tokens.size() - 1));
    b.source = source(t);
    b.first_line = t.line;
    b.last_line = t.line;
    out_.map.blocks.push_back(b);
    return out_.map.blocks.size() - 1;
  }

  uint32_t number(size_t block) const { return out_.map.blocks[block].number; }

  void add_statement(size_t block, const Statement& s) {
    qbmap::Block& b = out_.map.blocks[block];
    const Token& first = tok(s.first);
    b.statements.push_back(qbmap::SourceLine{source(first), first.line});
    const Token& last = tok(s.last);
    if (source(last) == b.source && last.line > b.last_line) b.last_line = last.line;
  }

  struct Item {
    const Statement* statement;
    bool new_sentence_after_jump;  // first of a sentence that NEXT SENTENCE may reach
  };

  // Returns the block the list ends in.
  size_t list(const std::vector<Item>& items, size_t block);
  void statement_arms(const Statement& s);
  void insert_entry(const Program& p);
  // After an ENTRY statement. Where the entry sequence is guarded by QBCOBC-FRESH, an entry
  // point has run it too: the guarded one in the first procedure must not run it again.
  std::vector<std::string> entry_point_sequence() const {
    std::vector<std::string> lines = entry_sequence();
    if (program_->debugging_procedures && guarded_) lines.push_back("MOVE \"N\" TO QBCOBC-FRESH");
    return lines;
  }
  bool guarded_ = false;  // the current program's entry sequence is guarded
  // A procedure without statements gets no block in a program whose debugging declarative
  // watches procedures: a marker there would be a statement it sees, the last one run when
  // the next procedure is entered and, before a section's first paragraph, one that turns
  // that paragraph's START PROGRAM into FALL THROUGH.
  bool unmarked(const Paragraph& par) const {
    return program_->debugging_procedures && par.sentences.empty() && !par.name.empty();
  }
  void paragraph(const Paragraph& p);
};

size_t Finder::list(const std::vector<Item>& items, size_t block) {
  bool after_break = false;
  bool after_entry = false;
  for (size_t k = 0; k < items.size(); ++k) {
    const Statement& s = *items[k].statement;
    if (s.verb == "ENTRY") {
      // The ENTRY statement is where its entry point's block starts: control reaches its
      // line by a call of that entry point as well as by falling into it, and both pass
      // the marker that follows it (before the next statement, or at the paragraph's end
      // when it is the last). ENTRY FOR GO TO is reached by a jump inside the program,
      // which has run its entry sequence already.
      block = new_block(s.label ? BlockKind::CONTINUATION : BlockKind::ENTRY, s.first);
    } else if (after_entry) {
      std::vector<std::string> lines;
      if (!items[k - 1].statement->label) lines = entry_point_sequence();
      lines.push_back(marker(mode_, number(block)));
      insert(tok(s.first).begin, std::move(lines));
    } else if (k > 0 && (after_break || items[k].new_sentence_after_jump)) {
      block = new_block(BlockKind::CONTINUATION, s.first);
      insert(tok(s.first).begin, {marker(mode_, number(block))});
    }
    add_statement(block, s);
    statement_arms(s);
    after_break = s.breaking;
    after_entry = s.verb == "ENTRY";
  }
  return block;
}

void Finder::statement_arms(const Statement& s) {
  if (s.arms.empty()) return;
  // A branch has outcomes to compare: an inline PERFORM's body (one arm) is a block, not a
  // branch, and so is a lone ON OVERFLOW of a CALL.
  bool is_branch = s.arms.size() > 1;
  size_t branch_index = out_.map.branches.size();
  if (is_branch) {
    qbmap::Branch branch;
    branch.kind = s.verb;
    branch.program = program_->name;
    branch.source = source(tok(s.first));
    branch.line = tok(s.first).line;
    out_.map.branches.push_back(branch);
  }
  for (const Arm& arm : s.arms) {
    size_t b = new_block(arm.kind, arm.implicit ? s.first : arm.keyword);
    if (arm.implicit) {
      insert(arm.body_offset, {arm.insert_text, marker(mode_, number(b))});
    } else {
      insert(arm.body_offset, {marker(mode_, number(b))});
    }
    if (arm.body.empty()) {
      // No statement of the arm sets the current line: its marker keeps the statement's.
      ins_->back().file = u_->scan.files[tok(s.first).file];
      ins_->back().line = tok(s.first).line;
    }
    std::vector<Item> items;
    for (const Statement& st : arm.body) items.push_back(Item{&st, false});
    list(items, b);
    if (is_branch)
      out_.map.branches[branch_index].arms.push_back(qbmap::BranchArm{number(b), arm.kind});
  }
}

void Finder::paragraph(const Paragraph& p) {
  paragraph_ = &p;
  std::vector<Item> items;
  bool jump_into_next = false;
  for (const Sentence& sentence : p.sentences) {
    bool first = true;
    bool has_jump = false;
    for (const Statement& st : sentence.statements) {
      items.push_back(Item{&st, first && jump_into_next});
      first = false;
      if (st.next_sentence) has_jump = true;
    }
    jump_into_next = has_jump;
  }
  if (p.altered) return;  // its only statement is the GO TO that ALTER changes
  if (unmarked(p)) return;
  if (p.name.empty() && items.empty()) return;
  BlockKind kind = p.is_section ? BlockKind::SECTION : BlockKind::PARAGRAPH;
  size_t header = p.header != NO_TOKEN ? p.header : (items.empty() ? 0 : items[0].statement->first);
  size_t block = new_block(kind, header);
  // A paragraph without statements gets a sentence of its own for its marker.
  insert(p.body_offset, {marker(mode_, number(block)) + (items.empty() ? "." : "")});
  size_t last = list(items, block);
  if (!items.empty() && items.back().statement->verb == "ENTRY") {
    std::vector<std::string> lines;
    if (!items.back().statement->label) lines = entry_point_sequence();
    lines.push_back(marker(mode_, number(last)) + ".");
    insert(p.end_offset, lines);
  }
  if (!p.name.empty()) {
    qbmap::Paragraph entry;
    entry.program = program_->name;
    entry.section = p.section;
    entry.name = p.name;
    const qbmap::Block& b = out_.map.blocks[block];
    entry.source = b.source;
    entry.first_line = b.first_line;
    entry.last_line = b.last_line;
    // The paragraph's blocks are the ones created since its first.
    for (size_t k = block; k < out_.map.blocks.size(); ++k)
      if (out_.map.blocks[k].source == b.source)
        entry.last_line = std::max(entry.last_line, out_.map.blocks[k].last_line);
    entry.block = b.number;
    out_.map.paragraphs.push_back(entry);
  }
}

void Finder::insert_entry(const Program& p) {
  // The first procedure after the declaratives, when the program starts with one.
  const Paragraph* first = nullptr;
  for (const Paragraph& par : p.paragraphs)
    if (par.body_offset >= p.entry_offset && !unmarked(par)) {
      first = &par;
      break;
    }
  guarded_ = p.debugging_procedures && first && first->header != NO_TOKEN;
  if (!guarded_) {
    // The entry sequence is a sentence of its own before the first paragraph.
    std::vector<std::string> entry = entry_sequence();
    entry.back() += ".";
    insert(p.entry_offset, entry);
    // It runs as the program is entered: on the line of what the program runs first, as
    // a trace of the plain program shows the entry.
    auto next = std::lower_bound(u_->scan.tokens.begin(), u_->scan.tokens.end(), p.entry_offset,
                                 [](const Token& t, size_t at) { return t.begin < at; });
    if (next != u_->scan.tokens.end()) {
      ins_->back().file = u_->scan.files[next->file];
      ins_->back().line = next->line;
    }
    return;
  }
  // A debugging declarative on procedures would see statements before the first procedure:
  // its entry would be FALL THROUGH instead of START PROGRAM. So the entry sequence runs
  // first thing in that procedure, once per entry into the program: a LOCAL-STORAGE flag,
  // set anew at every entry, says whether it has run. The debugging declaratives run before
  // that procedure's first statement, so they start with it too; statements there leave
  // DEBUG-ITEM as it is.
  const std::string flag = "01 QBCOBC-FRESH PIC X VALUE \"Y\".";
  if (p.local_storage)
    insert(*p.local_storage, {flag});
  else
    insert(p.local_storage_place, {"LOCAL-STORAGE SECTION.", flag});
  std::vector<std::string> entry = {"IF QBCOBC-FRESH = \"Y\"", "MOVE \"N\" TO QBCOBC-FRESH"};
  for (const std::string& line : entry_sequence()) entry.push_back("   " + line);
  entry.push_back("END-IF.");
  insert(first->body_offset, entry);
  for (const Paragraph& par : p.paragraphs)
    if (par.debugging) insert(par.body_offset, entry);
}

void Finder::unit(const SourceUnit& u, std::vector<Insertion>& ins) {
  u_ = &u;
  ins_ = &ins;
  source_of_file_.clear();
  for (const std::string& f : u.absolute_files) {
    auto it = std::find(out_.map.sources.begin(), out_.map.sources.end(), f);
    if (it == out_.map.sources.end()) {
      out_.map.sources.push_back(f);
      it = out_.map.sources.end() - 1;
    }
    source_of_file_.push_back(static_cast<uint32_t>(it - out_.map.sources.begin()));
  }
  for (const Program& p : u.structure.programs) {
    if (p.procedure_header == NO_TOKEN) continue;
    program_ = &p;
    const Token& id = tok(p.id_token);
    out_.map.programs.push_back(qbmap::Program{p.name, p.parent, source(id), id.line});
    // Data items first, so that they come before anything else inserted at one offset.
    std::string header;
    size_t at;
    if (p.working_storage) {
      // After the user's own items: cobc reads some context-sensitive words as keywords
      // once it has seen a clause that takes them (UNBOUNDED after any OCCURS), so the
      // items go where they can change how no item of the user's is read.
      at = p.working_storage_end.value_or(*p.working_storage);
    } else {
      at = p.storage_place;
      header = p.has_data_division ? "WORKING-STORAGE SECTION."
                                   : "DATA DIVISION. WORKING-STORAGE SECTION.";
    }
    insert(at, {});
    data_.push_back(DataSlot{&ins, ins.size() - 1, header});
    insert_entry(p);
    for (const Paragraph& par : p.paragraphs) paragraph(par);
  }
}

void Finder::fill_data(const std::string& timestamp, const std::string& unit_path) {
  // Every program of the module declares the same items.
  const std::vector<std::string> items = working_storage_items(
      static_cast<uint32_t>(out_.map.blocks.size()), mode_, timestamp, unit_path);
  for (DataSlot& slot : data_) {
    std::vector<std::string> lines;
    if (!slot.header.empty()) lines.push_back(slot.header);
    lines.insert(lines.end(), items.begin(), items.end());
    (*slot.list)[slot.index].lines = std::move(lines);
  }
}

}  // namespace

ModuleInstrumentation find_blocks(const std::vector<SourceUnit>& units, qbmap::MarkerMode mode,
                                  const std::string& module, const std::string& timestamp,
                                  const std::string& unit_path) {
  ModuleInstrumentation out;
  out.map.module = module;
  out.map.timestamp = timestamp;
  out.map.mode = mode;
  out.insertions.resize(units.size());
  Finder finder(out, mode);
  for (size_t k = 0; k < units.size(); ++k) finder.unit(units[k], out.insertions[k]);
  finder.fill_data(timestamp, unit_path);
  out.map.item_count = static_cast<uint32_t>(out.map.blocks.size());
  return out;
}

}  // namespace qb::qbcobc
