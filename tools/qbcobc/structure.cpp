// Structure pass: programs, data sections, paragraphs, sentences and statement scopes.
#include "structure.h"

#include <map>

#include "grammar.h"

namespace qb::qbcobc {

using qbmap::BlockKind;

namespace {

// The phrase the source lacks whose outcome is counted by adding it: only the NOT form of
// a phrase that is present, which leaves the statement's behaviour as it was.
const char* implicit_not_phrase(const std::string& verb, BlockKind present) {
  switch (present) {
    case BlockKind::AT_END:
      return "NOT AT END";
    case BlockKind::INVALID_KEY:
      return "NOT INVALID KEY";
    case BlockKind::END_OF_PAGE:
      return "NOT AT END-OF-PAGE";
    case BlockKind::SIZE_ERROR:
      return "NOT ON SIZE ERROR";
    case BlockKind::OVERFLOW:
      return verb == "CALL" ? nullptr : "NOT ON OVERFLOW";
    case BlockKind::EXCEPTION:
      return "NOT ON EXCEPTION";
    default:
      return nullptr;
  }
}

BlockKind negation_of(BlockKind k) {
  switch (k) {
    case BlockKind::AT_END:
      return BlockKind::NOT_AT_END;
    case BlockKind::INVALID_KEY:
      return BlockKind::NOT_INVALID_KEY;
    case BlockKind::END_OF_PAGE:
      return BlockKind::NOT_END_OF_PAGE;
    case BlockKind::SIZE_ERROR:
      return BlockKind::NOT_SIZE_ERROR;
    case BlockKind::OVERFLOW:
      return BlockKind::NOT_OVERFLOW;
    case BlockKind::EXCEPTION:
      return BlockKind::NOT_EXCEPTION;
    default:
      return k;
  }
}

struct Failure {
  StructureError error;
};

class Parser {
 public:
  explicit Parser(const Scan& scan) : t_(scan.tokens), text_end_(0) {
    if (!t_.empty()) text_end_ = t_.back().end;
  }

  SourceStructure run();

 private:
  const std::vector<Token>& t_;
  size_t text_end_;
  size_t i_ = 0;
  // The paragraph and section names of the program being parsed, gathered before its statements so
  // that perform_statement can tell PERFORM of a name from an inline loop even when the name is
  // defined further down.
  std::set<std::string> procedure_names_;

  bool at_end() const { return i_ >= t_.size(); }
  const std::string& up(size_t k) const {
    static const std::string empty;
    return k < t_.size() ? t_[k].upper : empty;
  }
  // Whether token k is the reserved word w (or an alias of it): a user word never is.
  bool word(size_t k, const char* w) const {
    return k < t_.size() && t_[k].kind == TokenKind::WORD && t_[k].keyword == w;
  }
  bool word(size_t k, const std::string& w) const { return word(k, w.c_str()); }
  // The rule of the statement verb that token k is, if it is one.
  const VerbRule* rule_at(size_t k) const {
    return k < t_.size() && t_[k].kind == TokenKind::WORD ? verb_rule(t_[k].keyword) : nullptr;
  }
  // cobc's lexer reads READY TRACE and RESET TRACE as one token whatever words the dialect
  // reserves: READY is a statement there and a user word elsewhere.
  bool trace_statement(size_t k) const {
    return k + 1 < t_.size() && t_[k].kind == TokenKind::WORD &&
           (t_[k].upper == "READY" || t_[k].upper == "RESET") && t_[k + 1].upper == "TRACE";
  }
  bool period(size_t k) const { return k < t_.size() && t_[k].kind == TokenKind::PERIOD; }
  size_t offset(size_t k) const { return k < t_.size() ? t_[k].begin : text_end_; }
  size_t end_offset(size_t k) const { return k < t_.size() ? t_[k].end : text_end_; }
  [[noreturn]] void fail(const std::string& message, size_t token) const {
    throw Failure{StructureError{message, token}};
  }

  // The end of a program's procedure text: a new program, or END PROGRAM / FUNCTION.
  bool structural_end(size_t k) const {
    // Running out of tokens counts as an end. So does END DECLARATIVES, which stops the statement
    // before it but not the division: procedure_division and collect_procedure_names exempt it in
    // their loops. ID needs DIVISION after it because it may also be a data name.
    if (k >= t_.size()) return true;
    if ((word(k, "IDENTIFICATION") || word(k, "ID")) && word(k + 1, "DIVISION")) return true;
    if (word(k, "PROGRAM-ID") || word(k, "FUNCTION-ID") || word(k, "CLASS-ID")) return true;
    if (word(k, "END") && (word(k + 1, "PROGRAM") || word(k + 1, "FUNCTION") ||
                           word(k + 1, "CLASS") || word(k + 1, "DECLARATIVES")))
      return true;
    return false;
  }

  bool verb_start(size_t k) const {
    if (trace_statement(k)) return true;
    if (!rule_at(k)) return false;
    const std::string& w = t_[k].keyword;
    if (w == "NEXT") return word(k + 1, "SENTENCE");
    // SET p TO ENTRY "x", GO TO ENTRY "x"; PERFORM UNTIL EXIT, the endless loop.
    if (w == "ENTRY" && k > 0 && word(k - 1, "TO")) return false;
    if (w == "EXIT" && k > 0 && word(k - 1, "UNTIL")) return false;
    return true;
  }

  // A conditional phrase starting at k: its kind and number of tokens.
  std::optional<std::pair<BlockKind, size_t>> phrase_at(size_t k) const {
    if (k >= t_.size() || t_[k].kind != TokenKind::WORD) return std::nullopt;
    bool negated = word(k, "NOT");
    size_t j = negated ? k + 1 : k;
    auto result = [&](BlockKind kind, size_t end) -> std::optional<std::pair<BlockKind, size_t>> {
      return std::make_pair(negated ? negation_of(kind) : kind, end - k);
    };
    if (word(j, "AT")) {
      if (word(j + 1, "END")) return result(BlockKind::AT_END, j + 2);
      if (word(j + 1, "END-OF-PAGE")) return result(BlockKind::END_OF_PAGE, j + 2);
      return std::nullopt;
    }
    if (word(j, "END") && !structural_end(j)) return result(BlockKind::AT_END, j + 1);
    if (word(j, "END-OF-PAGE")) return result(BlockKind::END_OF_PAGE, j + 1);
    if (word(j, "INVALID"))
      return result(BlockKind::INVALID_KEY, word(j + 1, "KEY") ? j + 2 : j + 1);
    size_t m = word(j, "ON") ? j + 1 : j;
    if (word(m, "SIZE") && word(m + 1, "ERROR")) return result(BlockKind::SIZE_ERROR, m + 2);
    if (word(m, "OVERFLOW")) return result(BlockKind::OVERFLOW, m + 1);
    // ACCEPT x FROM EXCEPTION STATUS, SET LAST EXCEPTION, RAISE EXCEPTION name, ACCEPT x
    // FROM ESCAPE KEY: operands. ESCAPE is ACCEPT's other spelling of EXCEPTION.
    if ((word(m, "EXCEPTION") || word(m, "ESCAPE")) &&
        !(m == k && k > 0 && (word(k - 1, "FROM") || word(k - 1, "LAST") || word(k - 1, "RAISE"))))
      return result(BlockKind::EXCEPTION, m + 1);
    return std::nullopt;
  }

  // The ESCAPE spelling of an exception phrase, which only ACCEPT takes: a DISPLAY in its
  // arm leaves a NOT ON ESCAPE to the ACCEPT.
  bool escape_phrase(size_t k) const {
    size_t j = word(k, "NOT") ? k + 1 : k;
    if (word(j, "ON")) ++j;
    return word(j, "ESCAPE");
  }

  // A scope terminator of the grammar (END-IF, END-READ ...), which the compiler reserves.
  bool terminator(size_t k) const {
    return k < t_.size() && t_[k].kind == TokenKind::WORD &&
           !terminated_verb(t_[k].keyword).empty();
  }

  // Statements until a token that cannot start one.
  std::vector<Statement> statement_list() {
    std::vector<Statement> list;
    while (!at_end() && verb_start(i_)) list.push_back(statement());
    return list;
  }

  // body_offset is the end of the token before the body, not the start of its first statement, so
  // the place is defined even when the body is empty. body_token must be at least 1, and the
  // cursor has to be set before statement_list, which reads from it.
  Arm open_arm(BlockKind kind, size_t keyword, size_t body_token) {
    Arm arm;
    arm.kind = kind;
    arm.keyword = keyword;
    i_ = body_token;
    arm.body_offset = end_offset(body_token - 1);
    arm.body = statement_list();
    return arm;
  }

  // Records an outcome the source does not spell out; insert_text holds the words that make it
  // explicit, for the start of before_token. The cursor does not move and the body stays empty.
  Arm implicit_arm(BlockKind kind, size_t before_token, std::string text) {
    Arm arm;
    arm.kind = kind;
    arm.keyword = before_token;
    arm.body_offset = offset(before_token);
    arm.implicit = true;
    arm.insert_text = std::move(text);
    return arm;
  }

  void finish(Statement& s) {
    s.last = i_ > s.first ? i_ - 1 : s.first;
    const VerbRule* rule = verb_rule(s.verb);
    if ((rule && rule->breaking) || !s.arms.empty()) s.breaking = true;
    for (const Arm& a : s.arms)
      for (const Statement& b : a.body)
        if (b.next_sentence) s.next_sentence = true;
  }

  bool take_terminator(const std::string& verb) {
    if (word(i_, "END-" + verb)) {
      ++i_;
      return true;
    }
    return false;
  }

  // Text that closes the statements still open at the end of these arms, innermost
  // first, when one of them would otherwise take a phrase added after them: "END-DISPLAY "
  // before an added NOT ON EXCEPTION of a CALL whose last arm ends in a DISPLAY. Closing
  // there changes nothing, since the enclosing statement ends at the same place.
  template <typename Captures>
  static std::string closers(const std::vector<Arm>& arms, Captures captures) {
    std::vector<const Statement*> chain;
    const std::vector<Arm>* level = &arms;
    while (!level->empty() && !level->back().body.empty()) {
      const Statement& t = level->back().body.back();
      // An out-of-line PERFORM has no END-PERFORM to close it with, and takes no phrase.
      if (t.terminated || !has_end_form(t.verb) || (t.verb == "PERFORM" && t.arms.empty())) break;
      chain.push_back(&t);
      level = &t.arms;
    }
    bool needed = false;
    for (const Statement* t : chain)
      if (captures(*t)) needed = true;
    if (!needed) return "";
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) text += "END-" + (*it)->verb + " ";
    return text;
  }

  static bool has_end_form(const std::string& verb) {
    const VerbRule* rule = verb_rule(verb);
    return rule && rule->end_form;
  }

  Statement statement();
  Statement if_statement(Statement s);
  Statement evaluate_statement(Statement s);
  Statement search_statement(Statement s);
  Statement perform_statement(Statement s);
  Statement general_statement(Statement s, bool own_terminator = true);

  void procedure_division(Program& p);
  // USE [FOR] DEBUGGING [ON] naming ALL PROCEDURES or a procedure, in tokens [use, end).
  bool debugging_on_procedures(size_t use, size_t end) const {
    size_t j = word(use + 1, "FOR") ? use + 2 : use + 1;
    if (!word(j, "DEBUGGING")) return false;
    for (size_t m = j + 1; m < end; ++m)
      if (word(m, "PROCEDURES") ||
          (t_[m].kind == TokenKind::WORD && procedure_names_.count(t_[m].upper)))
        return true;
    return false;
  }
  void collect_procedure_names(size_t from);
};

Statement Parser::statement() {
  Statement s;
  s.first = i_;
  s.verb = trace_statement(i_) ? up(i_) : t_[i_].keyword;
  if (s.verb == "IF") return if_statement(std::move(s));
  if (s.verb == "EVALUATE") return evaluate_statement(std::move(s));
  if (s.verb == "SEARCH") return search_statement(std::move(s));
  if (s.verb == "PERFORM") return perform_statement(std::move(s));
  if (s.verb == "NEXT") {
    i_ += 2;
    s.next_sentence = true;
    finish(s);
    return s;
  }
  if (s.verb == "EXEC") {
    while (!at_end() && !word(i_, "END-EXEC")) ++i_;
    if (at_end()) fail("EXEC without END-EXEC", s.first);
    ++i_;
    finish(s);
    return s;
  }
  return general_statement(std::move(s));
}

Statement Parser::if_statement(Statement s) {
  ++i_;
  while (!at_end() && !word(i_, "THEN") && !verb_start(i_) && !period(i_) && !word(i_, "ELSE") &&
         !terminator(i_) && !structural_end(i_))
    ++i_;
  if (word(i_, "THEN")) ++i_;
  s.arms.push_back(open_arm(BlockKind::THEN, s.first, i_));
  // Nested statements have been parsed by now, and an inner IF takes the first ELSE it meets, so
  // an ELSE seen here belongs to this IF.
  if (word(i_, "ELSE")) {
    size_t kw = i_;
    s.arms.push_back(open_arm(BlockKind::ELSE, kw, kw + 1));
  } else {
    s.arms.push_back(implicit_arm(BlockKind::IMPLICIT_ELSE, i_, "ELSE"));
  }
  s.terminated = take_terminator("IF");
  finish(s);
  return s;
}

Statement Parser::evaluate_statement(Statement s) {
  ++i_;
  while (!at_end() && !word(i_, "WHEN") && !period(i_) && !structural_end(i_)) ++i_;
  bool other = false;
  while (word(i_, "WHEN")) {
    // kw stays on the first WHEN of a group: WHEN 1 WHEN 2 MOVE A TO B gives one arm, with its
    // body after the 2.
    size_t kw = i_;
    BlockKind kind = BlockKind::WHEN;
    // Consecutive WHEN phrases share the statements that follow them.
    while (word(i_, "WHEN")) {
      ++i_;
      if (word(i_, "OTHER")) {
        kind = BlockKind::OTHER;
        ++i_;
      }
      while (!at_end() && !verb_start(i_) && !word(i_, "WHEN") && !period(i_) && !terminator(i_) &&
             !structural_end(i_))
        ++i_;
    }
    if (kind == BlockKind::OTHER) other = true;
    s.arms.push_back(open_arm(kind, kw, i_));
    // WHEN OTHER is the last phrase of an EVALUATE, so a WHEN after it is left for an enclosing
    // EVALUATE or SEARCH.
    if (other) break;
  }
  if (s.arms.empty()) fail("EVALUATE without WHEN", s.first);
  if (!other) {
    // An EVALUATE or SEARCH still open at the end of the last arm would claim the added WHEN OTHER
    // as its own. Closing it first can give a text such as "END-EVALUATE WHEN OTHER".
    std::string close = closers(
        s.arms, [](const Statement& t) { return t.verb == "EVALUATE" || t.verb == "SEARCH"; });
    s.arms.push_back(implicit_arm(BlockKind::IMPLICIT_OTHER, i_, close + "WHEN OTHER"));
  }
  s.terminated = take_terminator("EVALUATE");
  finish(s);
  return s;
}

Statement Parser::search_statement(Statement s) {
  ++i_;
  while (!at_end() && !word(i_, "WHEN") && !phrase_at(i_) && !period(i_) && !structural_end(i_))
    ++i_;
  auto p = phrase_at(i_);
  if (p && p->first == BlockKind::AT_END) {
    size_t kw = i_;
    s.arms.push_back(open_arm(BlockKind::AT_END, kw, kw + p->second));
  } else {
    // AT END stands ahead of the WHEN phrases, so the added one is placed at i_, the first WHEN,
    // rather than at the end of the statement as in evaluate_statement.
    s.arms.push_back(implicit_arm(BlockKind::IMPLICIT_PHRASE, i_, "AT END"));
  }
  if (!word(i_, "WHEN")) fail("SEARCH without WHEN", s.first);
  while (word(i_, "WHEN")) {
    size_t kw = i_;
    ++i_;
    while (!at_end() && !verb_start(i_) && !word(i_, "WHEN") && !period(i_) && !terminator(i_) &&
           !structural_end(i_))
      ++i_;
    s.arms.push_back(open_arm(BlockKind::SEARCH_WHEN, kw, i_));
  }
  s.terminated = take_terminator("SEARCH");
  finish(s);
  return s;
}

Statement Parser::perform_statement(Statement s) {
  ++i_;
  bool out_of_line =
      i_ < t_.size() && t_[i_].kind == TokenKind::WORD && procedure_names_.count(t_[i_].upper);
  if (out_of_line) return general_statement(std::move(s), false);
  while (!at_end() && !verb_start(i_) && !word(i_, "END-PERFORM") && !period(i_) &&
         !structural_end(i_))
    ++i_;
  if (period(i_) || at_end() || structural_end(i_)) {
    // Not inline after all (a procedure name the pass did not see): a plain statement.
    finish(s);
    return s;
  }
  s.arms.push_back(open_arm(BlockKind::PERFORM_BODY, s.first, i_));
  s.terminated = take_terminator("PERFORM");
  if (!s.terminated) fail("inline PERFORM without END-PERFORM", s.first);
  finish(s);
  return s;
}

Statement Parser::general_statement(Statement s, bool own_terminator) {
  ++i_;
  if (s.verb == "GO" && word(i_, "TO")) ++i_;
  if (s.verb == "ENTRY" && word(i_, "FOR") && word(i_ + 1, "GO")) {
    // ENTRY FOR GO TO "name": a place in the procedure that GO TO ENTRY jumps to.
    s.label = true;
    i_ += word(i_ + 2, "TO") ? 3 : 2;
  }
  // The SUPPRESS phrase of XML and JSON GENERATE, with its WHEN, is no statement.
  const bool generate = s.verb == "XML" || s.verb == "JSON";
  if (generate && (word(i_, "GENERATE") || word(i_, "PARSE"))) ++i_;  // not the report verb
  bool suppress = false;
  if (s.verb == "EXIT") {
    // EXIT PERFORM [CYCLE], EXIT PROGRAM, EXIT SECTION ...: one statement.
    if (word(i_, "PERFORM")) {
      ++i_;
      if (word(i_, "CYCLE")) ++i_;
    } else if (word(i_, "PROGRAM") || word(i_, "SECTION") || word(i_, "PARAGRAPH") ||
               word(i_, "FUNCTION") || word(i_, "METHOD")) {
      ++i_;
    }
  }
  const VerbRule* rule = verb_rule(s.verb);
  std::set<BlockKind> seen;
  while (!at_end()) {
    if (generate && (word(i_, "SUPPRESS") || (suppress && word(i_, "WHEN")))) {
      suppress = true;
      ++i_;
      continue;
    }
    if (period(i_) || verb_start(i_) || word(i_, "ELSE") || word(i_, "WHEN") || structural_end(i_))
      break;
    if (terminator(i_)) {
      if (own_terminator) s.terminated = take_terminator(s.verb);
      break;
    }
    auto p = phrase_at(i_);
    if (p) {
      if (!rule || !rule->phrases.count(p->first) || seen.count(p->first)) break;
      if (s.verb != "ACCEPT" && escape_phrase(i_)) break;
      seen.insert(p->first);
      size_t kw = i_;
      size_t body = kw + p->second;
      // ACCEPT ... ON EXCEPTION key-item: the item that receives the key comes first.
      if (s.verb == "ACCEPT" && p->first == BlockKind::EXCEPTION)
        while (body < t_.size() && !verb_start(body) && !period(body) && !terminator(body) &&
               !phrase_at(body) && !structural_end(body))
          ++body;
      s.arms.push_back(open_arm(p->first, kw, body));
      continue;
    }
    ++i_;
  }
  // The missing NOT outcome of a phrase that is present.
  if (!s.arms.empty()) {
    BlockKind first = s.arms.front().kind;
    const char* text = implicit_not_phrase(s.verb, first);
    if (text && !seen.count(negation_of(first))) {
      size_t at = i_;
      // Before the statement's own terminator when it had one (not an inner statement's
      // END-ADD that happens to come last).
      if (s.terminated) at = at - 1;
      BlockKind added = negation_of(first);
      std::string close = closers(s.arms, [added](const Statement& t) {
        const VerbRule* inner = verb_rule(t.verb);
        if (!inner || !inner->phrases.count(added)) return false;
        for (const Arm& a : t.arms)
          if (a.kind == added) return false;
        return true;
      });
      s.arms.push_back(implicit_arm(BlockKind::IMPLICIT_PHRASE, at, close + text));
    }
  }
  finish(s);
  return s;
}

void Parser::collect_procedure_names(size_t from) {
  procedure_names_.clear();
  bool sentence_start = true;
  for (size_t k = from; k < t_.size() && !(structural_end(k) && !word(k, "END")); ++k) {
    if (word(k, "END") && (word(k + 1, "PROGRAM") || word(k + 1, "FUNCTION"))) break;
    if (sentence_start && t_[k].kind == TokenKind::WORD && !rule_at(k) &&
        (period(k + 1) || word(k + 1, "SECTION")))
      procedure_names_.insert(t_[k].upper);
    sentence_start = period(k);
  }
}

void Parser::procedure_division(Program& p) {
  p.procedure_header = i_;
  while (!at_end() && !period(i_)) ++i_;
  if (at_end()) fail("PROCEDURE DIVISION header without a period", p.procedure_header);
  ++i_;
  p.entry_offset = end_offset(i_ - 1);
  collect_procedure_names(i_);
  std::set<std::string> altered;
  bool in_declaratives = false;
  std::string section;
  Paragraph current;
  current.body_offset = p.entry_offset;
  bool have_current = true;  // the unnamed paragraph before the first header
  auto close_current = [&](size_t end) {
    if (!have_current) return;
    current.end_offset = end;
    if (!current.name.empty() || !current.sentences.empty()) p.paragraphs.push_back(current);
    have_current = false;
  };
  while (!at_end() && !(structural_end(i_) && !(word(i_, "END") && word(i_ + 1, "DECLARATIVES")))) {
    if (period(i_)) {
      ++i_;
      continue;
    }
    if (word(i_, "DECLARATIVES") && period(i_ + 1)) {
      if (have_current && !current.sentences.empty()) fail("statements before DECLARATIVES", i_);
      have_current = false;
      in_declaratives = true;
      i_ += 2;
      continue;
    }
    if (word(i_, "END") && word(i_ + 1, "DECLARATIVES")) {
      if (!in_declaratives) fail("END DECLARATIVES without DECLARATIVES", i_);
      close_current(offset(i_));
      in_declaratives = false;
      i_ += 2;
      if (!period(i_)) fail("END DECLARATIVES without a period", i_);
      ++i_;
      p.entry_offset = end_offset(i_ - 1);
      section.clear();
      current = Paragraph{};
      current.body_offset = p.entry_offset;
      have_current = true;
      continue;
    }
    const Token& tok = t_[i_];
    bool header_word =
        (tok.kind == TokenKind::WORD || tok.kind == TokenKind::LITERAL) && !verb_start(i_);
    if (header_word && word(i_ + 1, "SECTION")) {
      close_current(offset(i_));
      size_t name = i_;
      i_ += 2;
      while (!at_end() && !period(i_)) ++i_;  // a priority number
      ++i_;
      section = t_[name].upper;
      current = Paragraph{};
      current.name = section;
      current.section = section;
      current.is_section = true;
      current.header = name;
      if (in_declaratives && word(i_, "USE")) {
        size_t use = i_;
        while (!at_end() && !period(i_)) ++i_;
        size_t j = word(use + 1, "FOR") ? use + 2 : use + 1;
        current.debugging = word(j, "DEBUGGING");
        if (p.debugging_mode && debugging_on_procedures(use, i_)) p.debugging_procedures = true;
        ++i_;
      }
      current.body_offset = end_offset(i_ - 1);
      have_current = true;
      continue;
    }
    if (header_word && period(i_ + 1)) {
      close_current(offset(i_));
      current = Paragraph{};
      current.name = tok.upper;
      current.section = section;
      current.header = i_;
      i_ += 2;
      current.body_offset = end_offset(i_ - 1);
      have_current = true;
      continue;
    }
    if (!verb_start(i_)) fail("unexpected '" + tok.upper + "' where a statement should start", i_);
    if (!have_current) fail("statement outside a paragraph", i_);
    Sentence sentence;
    sentence.statements = statement_list();
    for (const Statement& st : sentence.statements)
      if (st.verb == "ALTER") {
        // ALTER p1 TO [PROCEED TO] p2 [p3 TO p4 ...]: the altered paragraphs.
        bool next_is_target = true;
        for (size_t k = st.first + 1; k <= st.last; ++k) {
          if (word(k, "TO")) {
            next_is_target = false;
            if (word(k + 1, "PROCEED")) ++k;
            continue;
          }
          if (next_is_target)
            altered.insert(t_[k].upper);
          else
            next_is_target = true;
        }
      }
    current.sentences.push_back(std::move(sentence));
    if (!period(i_) && !structural_end(i_) && !at_end())
      fail("unexpected '" + up(i_) + "' in a statement", i_);
  }
  if (in_declaratives) fail("DECLARATIVES without END DECLARATIVES", i_);
  close_current(offset(i_));
  for (Paragraph& par : p.paragraphs)
    if (!par.is_section && altered.count(par.name)) par.altered = true;
}

SourceStructure Parser::run() {
  SourceStructure out;
  std::vector<size_t> stack;  // indices into out.programs
  while (!at_end()) {
    // A user-defined function is a program of its own, with its own blocks.
    if (word(i_, "PROGRAM-ID") || word(i_, "FUNCTION-ID")) {
      Program p;
      p.id_token = i_;
      ++i_;
      if (period(i_)) ++i_;
      if (at_end()) fail("PROGRAM-ID without a name", p.id_token);
      p.name = t_[i_].upper;
      if (t_[i_].kind == TokenKind::LITERAL && p.name.size() >= 2)
        p.name = p.name.substr(1, p.name.size() - 2);
      if (!stack.empty()) {
        p.parent = out.programs[stack.back()].name;
        p.debugging_mode = out.programs[stack.back()].debugging_mode;
      }
      while (!at_end() && !period(i_)) ++i_;
      out.programs.push_back(p);
      stack.push_back(out.programs.size() - 1);
      continue;
    }
    if (word(i_, "CLASS-ID") || word(i_, "METHOD-ID"))
      fail(t_[i_].upper + " units are not instrumented", i_);
    if (stack.empty()) {
      ++i_;
      continue;
    }
    Program& p = out.programs[stack.back()];
    if (word(i_, "DEBUGGING") && word(i_ + 1, "MODE") && p.procedure_header == NO_TOKEN) {
      p.debugging_mode = true;
      i_ += 2;
      continue;
    }
    if (word(i_, "DATA") && word(i_ + 1, "DIVISION")) {
      p.has_data_division = true;
      i_ += 2;
      continue;
    }
    if (word(i_ + 1, "SECTION") && period(i_ + 2) && p.procedure_header == NO_TOKEN) {
      const std::string& s = t_[i_].keyword;
      if (s == "WORKING-STORAGE") p.working_storage = end_offset(i_ + 2);
      if (s != "WORKING-STORAGE" && p.working_storage && !p.working_storage_end)
        p.working_storage_end = offset(i_);
      if (s == "LOCAL-STORAGE") p.local_storage = end_offset(i_ + 2);
      if ((s == "LINKAGE" || s == "REPORT" || s == "SCREEN") && p.local_storage_place == 0)
        p.local_storage_place = offset(i_);
      if ((s == "LOCAL-STORAGE" || s == "LINKAGE" || s == "REPORT" || s == "SCREEN") &&
          p.storage_place == 0)
        p.storage_place = offset(i_);
      i_ += 3;
      continue;
    }
    if (word(i_, "PROCEDURE") && word(i_ + 1, "DIVISION")) {
      size_t header = offset(i_);
      // A source's ID/IDENTIFICATION DIVISION header may precede PROGRAM-ID; a missing
      // section is inserted before the PROCEDURE DIVISION header itself.
      if (p.storage_place == 0) p.storage_place = header;
      if (p.local_storage_place == 0) p.local_storage_place = header;
      if (p.working_storage && !p.working_storage_end) p.working_storage_end = header;
      procedure_division(p);
      continue;
    }
    if (word(i_, "END") && (word(i_ + 1, "PROGRAM") || word(i_ + 1, "FUNCTION"))) {
      stack.pop_back();
      i_ += 2;
      while (!at_end() && !period(i_)) ++i_;
      ++i_;
      continue;
    }
    ++i_;
  }
  return out;
}

}  // namespace

// A failure discards the whole structure, including programs parsed before it. error may be null
// when the caller does not want the reason.
std::optional<SourceStructure> parse_structure(const Scan& scan, StructureError* error) {
  try {
    Parser parser(scan);
    return parser.run();
  } catch (const Failure& f) {
    if (error) *error = f.error;
    return std::nullopt;
  }
}

}  // namespace qb::qbcobc
