// The program generator: a random tree of paragraphs, sentences and statements, then its
// fixed-format text, with a trace DISPLAY at the start of every block and the expected
// blocks noted in the order qbcobc numbers them.
//
// Termination and defined behaviour come from the shape: paragraphs are in groups; the
// main group ends in STOP RUN and is never performed; a paragraph performs only paragraphs
// of later groups; GO TO stays inside its group, and a group with a GO TO is only ever
// performed whole (first THRU last), so no PERFORM range is left by a jump; a backward GO
// TO is guarded by a counter of its own that only grows; loops count to small literals.
#include "generator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

namespace qb::gen {

using qbmap::BlockKind;

const std::vector<FeatureInfo>& all_features() {
  static const std::vector<FeatureInfo> v = {
      {Feature::KEYWORD_NAMES, "keyword-names", nullptr},
      {Feature::END_NAMES, "end-names", nullptr},
      {Feature::UNTERMINATED, "unterminated", nullptr},
      {Feature::EVALUATE, "evaluate", nullptr},
      {Feature::INLINE_PERFORM, "inline-perform", nullptr},
      {Feature::PERFORM_THRU, "perform-thru", nullptr},
      {Feature::GO_TO, "go-to", nullptr},
      {Feature::BACKWARD_GO_TO, "backward-go-to", nullptr},
      {Feature::NEXT_SENTENCE, "next-sentence", nullptr},
      {Feature::EXIT_PARAGRAPH, "exit-paragraph", nullptr},
      {Feature::EXIT_PERFORM, "exit-perform", nullptr},
      {Feature::PLAIN_EXIT, "plain-exit", nullptr},
      {Feature::AWKWARD_PERIODS, "awkward-periods", nullptr},
      {Feature::COMMENTS, "comments", nullptr},
      {Feature::BEFORE_PARAGRAPHS, "before-paragraphs", nullptr},
      {Feature::DEAD_CODE, "dead-code", nullptr},
      {Feature::OPEN_PERFORM_TAIL, "open-perform-tail", nullptr},
      {Feature::SIZE_ERROR, "size-error", nullptr},
      {Feature::SECTIONS, "sections", nullptr},
      {Feature::EXIT_SECTION, "exit-section", nullptr},
      {Feature::PERFORM_FOREVER, "perform-forever", nullptr},
      {Feature::PERFORM_UNTIL_EXIT, "perform-until-exit", nullptr},
      {Feature::FREE_FORMAT, "free-format", nullptr},
      {Feature::MIXED_CASE, "mixed-case", nullptr},
      {Feature::SEQUENCE_AREA, "sequence-area", nullptr},
      {Feature::NUMERIC_NAMES, "numeric-names", nullptr},
      {Feature::CALLED_PROGRAMS, "called-programs", nullptr},
      {Feature::TAIL_END_VERB, "tail-end-verb", nullptr},
  };
  return v;
}

std::optional<Feature> feature_from_name(const std::string& name) {
  for (const FeatureInfo& f : all_features())
    if (name == f.name) return f.feature;
  return std::nullopt;
}

Features Features::all() {
  Features f;
  f.on.assign(all_features().size(), true);
  return f;
}

Features Features::suite_default() {
  Features f = all();
  for (const FeatureInfo& info : all_features())
    if (info.pending) f.set(info.feature, false);
  return f;
}

namespace {

// splitmix64: the same programs on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(below(static_cast<int>(v.size())))];
  }

 private:
  uint64_t state_;
};

// What comes right after a statement's text; it decides whether an IF or EVALUATE may be
// left without its END- (the word after it must not be taken as part of it).
enum class Follow {
  STATEMENT,
  PERIOD,
  ELSE,
  WHEN,
  END_IF,
  END_EVALUATE,
  END_PERFORM,
  NOT_SIZE_ERROR,  // an arithmetic statement would take it
  END_ARITH,       // END-ADD and the like
};

enum class Kind {
  SIMPLE,          // MOVE, ADD, SET, CONTINUE, COMPUTE
  ARITH,           // words: the statement before its phrases; arms: SIZE ERROR, NOT
  IF,              // words: the condition
  EVALUATE,        // words: the subject
  INLINE_PERFORM,  // words: the phrase after PERFORM
  PERFORM,         // words: the whole statement
  GO_TO,           // words: the whole statement; `jump` unless DEPENDING ON
  NEXT_SENTENCE,
  EXIT_PARAGRAPH,
  EXIT_PERFORM,  // also CYCLE
  EXIT_SECTION,
  EXIT,
  STOP,
  CALL,  // words: the whole statement
};

struct Stmt {
  Kind kind = Kind::SIMPLE;
  std::vector<std::string> words;
  std::vector<std::vector<Stmt>> arms;
  // EVALUATE: per arm, its WHEN phrases (each the words after WHEN; {"OTHER"} for OTHER).
  std::vector<std::vector<std::vector<std::string>>> whens;
  bool has_else = false;
  bool terminated = true;
  bool then_word = false;
  bool jump = false;  // control never goes on with the next statement
  // ARITH: the phrases' words ({"ON", "SIZE", "ERROR"}); empty when the phrase is absent.
  std::vector<std::string> error_words;
  std::vector<std::string> not_words;
  std::string verb;  // ARITH
};

bool breaking(const Stmt& s) { return s.kind != Kind::SIMPLE; }

bool holds_next_sentence(const Stmt& s) {
  if (s.kind == Kind::NEXT_SENTENCE) return true;
  for (const auto& arm : s.arms)
    for (const Stmt& t : arm)
      if (holds_next_sentence(t)) return true;
  return false;
}

struct Para {
  std::string name;         // "" for the statements before the first paragraph
  bool is_section = false;  // a section header and the statements before its paragraphs
  int group = 0;
  std::vector<std::vector<Stmt>> sentences;
};

struct Group {
  std::vector<int> paras;   // indices into paras, in order
  bool whole_only = false;  // holds a GO TO: performed only first THRU last
};

struct Ctx {
  int para = 0;
  int group = 0;
  int depth = 0;
  int loops = 0;
  bool in_inline_perform = false;
  bool in_if_arm = false;
  // At the end of the last arm of an EVALUATE without WHEN OTHER, or of statements without
  // END- that end such an arm: where qbcobc looks for statements to close before the WHEN
  // OTHER it adds.
  bool open_tail = false;
  // The verbs of the arithmetic statements without END- and without a NOT phrase whose last
  // arm this statement ends: qbcobc takes an END- of theirs here for their own (gen-findings 6).
  std::vector<std::string> tail_verbs;
  bool ends_in(const std::string& verb) const {
    return std::find(tail_verbs.begin(), tail_verbs.end(), verb) != tail_verbs.end();
  }
};

const std::vector<std::string>& keyword_pool() {
  static const std::vector<std::string> v = {
      "EXIT-PARA",    "STOP-RUN-FLAG", "WHEN-DONE",      "ELSE-PATH", "THEN-PART",
      "NEXT-STEP",    "GO-TO-LOOP",    "PERFORM-LOOP",   "IF-BLOCK",  "EVALUATE-IT",
      "EXIT-PERF-X",  "DISPLAY-IT",    "STOP-HERE",      "THRU-HERE", "CONTINUE-ON",
      "WHEN-OTHER-1", "SENTENCE-END",  "EXIT-PROGRAM-1", "NOT-FOUND", "PARAGRAPH-2"};
  return v;
}

const std::vector<std::string>& end_pool() {
  static const std::vector<std::string> v = {
      "END-OF-JOB", "END-ROUTINE",   "END-ROUTINE-13", "END-PARA",      "END-IF-X",
      "END-EVAL-1", "END-PERFORM-2", "END-OF-FILE-1",  "END-OF-HEADER", "END-FLAG"};
  return v;
}

class Generator {
 public:
  // A program named `name` that may CALL the `callees` (programs of the same source); a
  // called program (`sub`) ends in GOBACK or EXIT PROGRAM instead of STOP RUN.
  Generator(uint64_t seed, const Features& f, std::string name, std::vector<std::string> callees,
            bool sub)
      : rng_(seed), f_(f), name_(std::move(name)), callees_(std::move(callees)), sub_(sub) {}
  void build();

 private:
  Rng rng_;
  const Features& f_;
  std::string name_;
  std::vector<std::string> callees_;
  bool sub_;

  std::set<std::string> used_names_;
  int generic_names_ = 0;
  std::vector<Para> paras_;
  std::vector<Group> groups_;
  std::vector<std::string> vars_;
  std::vector<int> var_values_;
  std::vector<std::string> conditions_;  // 88-level names, of vars_[0]
  std::vector<int> condition_values_;
  int loop_counters_ = 0;
  int fuel_counters_ = 0;

  std::string new_name(bool paragraph);
  std::vector<std::string> condition();
  Stmt simple(Follow f = Follow::STATEMENT, const Ctx* c = nullptr);
  Stmt simple_words();
  Stmt arith_statement(const Ctx& c, Follow f);
  bool sections_ = false;
  bool free_format_ = false;

 public:
  bool free_format() const { return free_format_; }

 private:
  std::vector<Stmt> list(const Ctx& c, Follow last_follow, int n, bool last_open = false,
                         const std::vector<std::string>& last_verbs = {});
  Stmt statement(const Ctx& c, Follow f, bool may_jump);
  Stmt if_statement(const Ctx& c, Follow f);
  Stmt evaluate_statement(const Ctx& c, Follow f);
  Stmt inline_perform(const Ctx& c);
  Stmt perform(const Ctx& c);
  std::vector<std::string> loop_phrase(bool inline_body);
  Stmt backward_go_to(const Ctx& c, Follow f);
  bool may_terminate_open(Follow f, Kind kind, bool has_else) const;
  void paragraph_body(int para);

  friend class Writer;
};

std::string Generator::new_name(bool paragraph) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string name;
    int roll = rng_.below(100);
    if (roll < 30 && f_.has(Feature::KEYWORD_NAMES))
      name = rng_.pick(keyword_pool());
    else if (roll < 45 && f_.has(Feature::END_NAMES))
      name = rng_.pick(end_pool());
    if (!name.empty() && used_names_.insert(name).second) return name;
  }
  ++generic_names_;
  char buf[32];
  if (paragraph && f_.has(Feature::NUMERIC_NAMES) && rng_.chance(12))
    std::snprintf(buf, sizeof buf, "%04d", generic_names_ * 10);
  else if (paragraph && rng_.chance(30))
    std::snprintf(buf, sizeof buf, "%04d-PARA", generic_names_ * 100);
  else
    std::snprintf(buf, sizeof buf, "%s-%d", paragraph ? "P" : "V", generic_names_);
  used_names_.insert(buf);
  return buf;
}

std::vector<std::string> Generator::condition() {
  auto one = [&]() -> std::vector<std::string> {
    int roll = rng_.below(10);
    if (roll < 2 && !conditions_.empty()) {
      const std::string& c = rng_.pick(conditions_);
      if (rng_.chance(30)) return {"NOT", c};
      return {c};
    }
    const std::string& v = rng_.pick(vars_);
    if (roll < 3) return {v, "=", rng_.pick(vars_)};
    static const std::vector<std::string> ops = {"=", ">", "<", "NOT =", ">=", "<="};
    std::string op = rng_.pick(ops);
    std::vector<std::string> out = {v};
    if (op == "NOT =") {
      out.push_back("NOT");
      out.push_back("=");
    } else {
      out.push_back(op);
    }
    out.push_back(std::to_string(rng_.between(0, 9)));
    return out;
  };
  std::vector<std::string> c = one();
  if (rng_.chance(20)) {
    c.push_back(rng_.chance(50) ? "AND" : "OR");
    for (std::string& w : one()) c.push_back(w);
  }
  return c;
}

Stmt Generator::simple(Follow f, const Ctx* c) {
  Stmt s = simple_words();
  // An arithmetic statement before NOT SIZE ERROR or an END- of an enclosing one would take
  // it: its own END- keeps it apart (and is allowed anywhere).
  const std::string& verb = s.words[0];
  if (verb == "ADD" || verb == "SUBTRACT" || verb == "COMPUTE") {
    const bool required = f == Follow::NOT_SIZE_ERROR || f == Follow::END_ARITH;
    bool optional_end = !required && rng_.chance(8);
    if (optional_end && c && c->ends_in(verb) && !f_.has(Feature::TAIL_END_VERB))
      optional_end = false;
    if (required || optional_end) s.words.push_back("END-" + verb);
  }
  return s;
}

Stmt Generator::simple_words() {
  Stmt s;
  const std::string& v = rng_.pick(vars_);
  switch (rng_.below(6)) {
    case 0:
      s.words = {"MOVE", std::to_string(rng_.between(0, 9)), "TO", v};
      break;
    case 1:
      s.words = {"ADD", std::to_string(rng_.between(1, 3)), "TO", v};
      break;
    case 2:
      s.words = {"COMPUTE", v, "=", "FUNCTION", "MOD", "(", v, "+", "7", ",", "10", ")"};
      break;
    case 3:
      if (!conditions_.empty()) {
        s.words = {"SET", rng_.pick(conditions_), "TO", "TRUE"};
        break;
      }
      [[fallthrough]];
    case 4:
      s.words = {"SUBTRACT", "1", "FROM", v};
      break;
    default:
      s.words = {"CONTINUE"};
      break;
  }
  return s;
}

// Whether a statement of `kind` may be left open (no END-) when `f` follows it.
bool Generator::may_terminate_open(Follow f, Kind kind, bool has_else) const {
  if (!f_.has(Feature::UNTERMINATED)) return false;
  switch (f) {
    case Follow::STATEMENT:
      return false;
    case Follow::ELSE:  // an IF without ELSE would take it
      return kind != Kind::IF || has_else;
    case Follow::WHEN:  // an EVALUATE would take it
      return kind != Kind::EVALUATE;
    case Follow::END_IF:
      return kind != Kind::IF;
    case Follow::END_EVALUATE:
      return kind != Kind::EVALUATE;
    case Follow::NOT_SIZE_ERROR:
    case Follow::END_ARITH:
      return kind != Kind::ARITH;
    case Follow::END_PERFORM:
    case Follow::PERIOD:
      return true;
  }
  return false;
}

std::vector<Stmt> Generator::list(const Ctx& c, Follow last_follow, int n, bool last_open,
                                  const std::vector<std::string>& last_verbs) {
  std::vector<Stmt> out;
  for (int k = 0; k < n; ++k) {
    bool last = k == n - 1;
    Ctx sc = c;
    sc.open_tail = last && last_open;
    sc.tail_verbs = last ? last_verbs : std::vector<std::string>{};
    Stmt s = statement(sc, last ? last_follow : Follow::STATEMENT,
                       last || (f_.has(Feature::DEAD_CODE) && rng_.chance(5)));
    bool jump = s.jump;
    out.push_back(std::move(s));
    if (jump && !f_.has(Feature::DEAD_CODE)) break;
  }
  return out;
}

Stmt Generator::statement(const Ctx& c, Follow f, bool may_jump) {
  enum Choice {
    SIMPLE,
    ARITH,
    IF,
    EVAL,
    INLINE,
    PERFORM,
    GO,
    GO_BACK,
    NEXT,
    EXIT_PARA,
    EXIT_PERF,
    EXIT_SECT,
    CALL,
    EXIT
  };
  std::vector<std::pair<int, Choice>> w = {{30, SIMPLE}};
  const Group& g = groups_[static_cast<size_t>(c.group)];
  bool nested_ok = c.depth < 3;
  if (nested_ok) w.push_back({22, IF});
  // cobc 3.1.2 writes C that does not compile for some SIZE ERROR phrases (SUBTRACT ...
  // GIVING, DIVIDE, MULTIPLY) in a second program of a source, contained or not, whatever
  // the first does (gen-findings 5).
  if (nested_ok && f_.has(Feature::SIZE_ERROR) && !sub_) w.push_back({8, ARITH});
  if (nested_ok && f_.has(Feature::EVALUATE)) w.push_back({12, EVAL});
  bool perform_ok = !c.open_tail || f_.has(Feature::OPEN_PERFORM_TAIL);
  if (nested_ok && c.loops < 2 && f_.has(Feature::INLINE_PERFORM) && perform_ok)
    w.push_back({8, INLINE});
  // Performs inside loops multiply the trace: at most one loop around one.
  if (c.group + 1 < static_cast<int>(groups_.size()) && c.loops < 2 && perform_ok)
    w.push_back({16, PERFORM});
  std::vector<std::string> targets;  // of a forward GO TO
  for (int p : g.paras)
    if (p > c.para && !paras_[static_cast<size_t>(p)].name.empty())
      targets.push_back(paras_[static_cast<size_t>(p)].name);
  if (g.whole_only && f_.has(Feature::GO_TO) && !targets.empty())
    w.push_back({may_jump ? 8 : 2, GO});
  if (g.whole_only && nested_ok && f_.has(Feature::BACKWARD_GO_TO)) w.push_back({4, GO_BACK});
  if (may_jump) {
    if (c.in_if_arm && !c.in_inline_perform && f_.has(Feature::NEXT_SENTENCE))
      w.push_back({8, NEXT});
    if (f_.has(Feature::EXIT_PARAGRAPH)) w.push_back({3, EXIT_PARA});
    if (sections_ && f_.has(Feature::EXIT_SECTION)) w.push_back({2, EXIT_SECT});
    if (c.in_inline_perform && f_.has(Feature::EXIT_PERFORM)) w.push_back({6, EXIT_PERF});
  }
  if (f_.has(Feature::PLAIN_EXIT)) w.push_back({2, EXIT});
  if (!callees_.empty()) w.push_back({5, CALL});
  int total = 0;
  for (auto& [weight, _] : w) total += weight;
  int roll = rng_.below(total);
  Choice choice = SIMPLE;
  for (auto& [weight, ch] : w) {
    if (roll < weight) {
      choice = ch;
      break;
    }
    roll -= weight;
  }
  Stmt s;
  switch (choice) {
    case SIMPLE:
      return simple(f, &c);
    case ARITH:
      return arith_statement(c, f);
    case IF:
      return if_statement(c, f);
    case EVAL:
      return evaluate_statement(c, f);
    case INLINE:
      return inline_perform(c);
    case PERFORM:
      return perform(c);
    case GO: {
      s.kind = Kind::GO_TO;
      s.words = {"GO", "TO"};
      if (rng_.chance(25)) {
        int n = rng_.between(1, 3);
        for (int k = 0; k < n; ++k) s.words.push_back(rng_.pick(targets));
        s.words.push_back("DEPENDING");
        s.words.push_back("ON");
        s.words.push_back(rng_.pick(vars_));
      } else {
        s.words.push_back(rng_.pick(targets));
        s.jump = true;
      }
      return s;
    }
    case GO_BACK:
      return backward_go_to(c, f);
    case NEXT:
      s.kind = Kind::NEXT_SENTENCE;
      s.words = {"NEXT", "SENTENCE"};
      s.jump = true;
      return s;
    case EXIT_PARA:
      s.kind = Kind::EXIT_PARAGRAPH;
      s.words = {"EXIT", "PARAGRAPH"};
      s.jump = true;
      return s;
    case CALL:
      s.kind = Kind::CALL;
      s.words = {"CALL", "\"" + rng_.pick(callees_) + "\""};
      return s;
    case EXIT_SECT:
      s.kind = Kind::EXIT_SECTION;
      s.words = {"EXIT", "SECTION"};
      s.jump = true;
      return s;
    case EXIT_PERF:
      s.kind = Kind::EXIT_PERFORM;
      s.words = {"EXIT", "PERFORM"};
      if (rng_.chance(40)) s.words.push_back("CYCLE");
      s.jump = true;
      return s;
    case EXIT:
      s.kind = Kind::EXIT;
      s.words = {"EXIT"};
      return s;
  }
  return simple(f);
}

// ADD/SUBTRACT/MULTIPLY/DIVIDE/COMPUTE with SIZE ERROR, NOT SIZE ERROR or both.
Stmt Generator::arith_statement(const Ctx& c, Follow f) {
  Stmt s;
  s.kind = Kind::ARITH;
  const std::string& v = rng_.pick(vars_);
  std::string n = std::to_string(rng_.between(1, 9));
  switch (rng_.below(5)) {
    case 0:
      s.words = {"ADD", n, "TO", v};
      break;
    case 1:
      s.words = {"SUBTRACT", v, "FROM", rng_.pick(vars_), "GIVING", v};
      break;
    case 2:
      s.words = {"MULTIPLY", n, "BY", v};
      break;
    case 3:
      s.words = {"DIVIDE", rng_.pick(vars_), "INTO", v};  // by zero: a size error
      break;
    default:
      s.words = {"COMPUTE", v, "=", v, "*", n, "+", "1"};
      break;
  }
  s.verb = s.words[0];
  int form = rng_.below(10);  // 0-5 both phrases, 6-8 SIZE ERROR only, 9 NOT only
  bool has_error = form < 9;
  bool has_not = form < 6 || form == 9;
  if (has_error)
    s.error_words = rng_.chance(60) ? std::vector<std::string>{"ON", "SIZE", "ERROR"}
                                    : std::vector<std::string>{"SIZE", "ERROR"};
  if (has_not)
    s.not_words = rng_.chance(60) ? std::vector<std::string>{"NOT", "ON", "SIZE", "ERROR"}
                                  : std::vector<std::string>{"NOT", "SIZE", "ERROR"};
  s.terminated = !may_terminate_open(f, Kind::ARITH, false) || rng_.chance(50);
  if (c.ends_in(s.verb) && !f_.has(Feature::TAIL_END_VERB) &&
      may_terminate_open(f, Kind::ARITH, false))
    s.terminated = false;
  Ctx a = c;
  a.depth++;
  a.in_if_arm = false;
  Follow end_f = s.terminated ? Follow::END_ARITH : f;
  // The verbs an END- may not close at the end of the last arm.
  std::vector<std::string> tail;
  if (!s.terminated) {
    tail = c.tail_verbs;
    if (!has_not) tail.push_back(s.verb);
  }
  if (has_error)
    s.arms.push_back(list(a, has_not ? Follow::NOT_SIZE_ERROR : end_f, rng_.between(0, 2), !has_not,
                          has_not ? std::vector<std::string>{} : tail));
  if (has_not)
    s.arms.push_back(list(a, end_f, rng_.between(0, 2), c.open_tail && !s.terminated, tail));
  return s;
}

Stmt Generator::if_statement(const Ctx& c, Follow f) {
  Stmt s;
  s.kind = Kind::IF;
  s.words = condition();
  s.has_else = rng_.chance(50);
  s.then_word = rng_.chance(25);
  s.terminated = !may_terminate_open(f, Kind::IF, s.has_else) || rng_.chance(50);
  Follow then_f = s.has_else ? Follow::ELSE : (s.terminated ? Follow::END_IF : f);
  Follow else_f = s.terminated ? Follow::END_IF : f;
  Ctx a = c;
  a.depth++;
  a.in_if_arm = true;
  const std::vector<std::string> tail = s.terminated ? std::vector<std::string>{} : c.tail_verbs;
  s.arms.push_back(
      list(a, then_f, rng_.between(0, 2), false, s.has_else ? std::vector<std::string>{} : tail));
  if (s.has_else)
    s.arms.push_back(list(a, else_f, rng_.between(0, 2), c.open_tail && !s.terminated, tail));
  return s;
}

Stmt Generator::evaluate_statement(const Ctx& c, Follow f) {
  Stmt s;
  s.kind = Kind::EVALUATE;
  bool on_true = rng_.chance(35);
  std::string subject = rng_.pick(vars_);
  s.words = {on_true ? "TRUE" : subject};
  int arms = rng_.between(1, 3);
  bool other = rng_.chance(40);
  s.terminated = !may_terminate_open(f, Kind::EVALUATE, false) || rng_.chance(50);
  Ctx a = c;
  a.depth++;
  a.in_if_arm = false;
  int total = arms + (other ? 1 : 0);
  for (int k = 0; k < total; ++k) {
    std::vector<std::vector<std::string>> phrases;
    if (k == arms) {
      phrases.push_back({"OTHER"});
    } else {
      int n = rng_.chance(25) ? 2 : 1;
      for (int j = 0; j < n; ++j) {
        if (on_true) {
          phrases.push_back(condition());
        } else if (rng_.chance(25)) {
          int lo = rng_.between(0, 8);
          phrases.push_back({std::to_string(lo), rng_.chance(50) ? "THRU" : "THROUGH",
                             std::to_string(rng_.between(lo, 9))});
        } else {
          phrases.push_back({std::to_string(rng_.between(0, 9))});
        }
      }
    }
    s.whens.push_back(phrases);
    bool last = k == total - 1;
    Follow arm_f = !last ? Follow::WHEN : (s.terminated ? Follow::END_EVALUATE : f);
    s.arms.push_back(list(a, arm_f, rng_.between(0, 2),
                          last && (!other || (c.open_tail && !s.terminated)),
                          last && !s.terminated ? c.tail_verbs : std::vector<std::string>{}));
    // cobc 3.1.2 goes on into WHEN OTHER when an arm ends in a statement it takes for a
    // jump that is not one, a plain EXIT or a GO TO ... DEPENDING ON that does not jump
    // (gen-findings 3): a CONTINUE after it keeps the arms apart.
    const std::vector<Stmt>& body = s.arms.back();
    if (!body.empty() && (body.back().kind == Kind::EXIT ||
                          (body.back().kind == Kind::GO_TO && !body.back().jump))) {
      Stmt keep;
      keep.words = {"CONTINUE"};
      s.arms.back().push_back(keep);
    }
  }
  return s;
}

std::vector<std::string> Generator::loop_phrase(bool inline_body) {
  int roll = rng_.below(3);
  if (roll == 0) return {std::to_string(rng_.between(0, inline_body ? 3 : 2)), "TIMES"};
  std::string counter = "L-" + std::to_string(++loop_counters_);
  std::string limit = std::to_string(rng_.between(0, inline_body ? 3 : 2));
  if (roll == 1) return {"VARYING", counter, "FROM", "1", "BY", "1", "UNTIL", counter, ">", limit};
  return {"WITH",
          "TEST",
          "AFTER",
          "VARYING",
          counter,
          "FROM",
          "1",
          "BY",
          "1",
          "UNTIL",
          counter,
          ">=",
          limit == "0" ? "1" : limit};
}

Stmt Generator::inline_perform(const Ctx& c) {
  Stmt s;
  s.kind = Kind::INLINE_PERFORM;
  Ctx a = c;
  a.depth++;
  a.loops++;
  a.in_inline_perform = true;
  a.in_if_arm = false;
  bool forever = f_.has(Feature::PERFORM_FOREVER), until_exit = f_.has(Feature::PERFORM_UNTIL_EXIT);
  if ((forever || until_exit) && rng_.chance(20)) {
    // An endless loop that leaves through EXIT PERFORM when its own counter passes the
    // limit, resetting it first; leaving it another way leaves the counter at most one
    // past the limit, so the next entry also ends.
    s.words = forever && (!until_exit || rng_.chance(50))
                  ? std::vector<std::string>{"FOREVER"}
                  : std::vector<std::string>{"UNTIL", "EXIT"};
    std::string counter = "L-" + std::to_string(++loop_counters_);
    Stmt add;
    add.words = {"ADD", "1", "TO", counter};
    Stmt guard;
    guard.kind = Kind::IF;
    guard.words = {counter, ">", std::to_string(rng_.between(0, 3))};
    Stmt reset;
    reset.words = {"MOVE", "0", "TO", counter};
    Stmt leave;
    leave.kind = Kind::EXIT_PERFORM;
    leave.words = {"EXIT", "PERFORM"};
    leave.jump = true;
    guard.arms.push_back({reset, leave});
    std::vector<Stmt> body = {add, guard};
    for (Stmt& t : list(a, Follow::END_PERFORM, rng_.between(0, 2))) body.push_back(std::move(t));
    s.arms.push_back(std::move(body));
    return s;
  }
  s.words = loop_phrase(true);
  s.arms.push_back(list(a, Follow::END_PERFORM, rng_.between(0, 2)));
  return s;
}

Stmt Generator::perform(const Ctx& c) {
  Stmt s;
  s.kind = Kind::PERFORM;
  int h = rng_.between(c.group + 1, static_cast<int>(groups_.size()) - 1);
  const Group& g = groups_[static_cast<size_t>(h)];
  int first = 0;
  int last = static_cast<int>(g.paras.size()) - 1;
  if (sections_ && (g.whole_only || g.paras.size() == 1 || rng_.chance(40))) {
    last = first;  // the section: all its paragraphs
  } else if (!g.whole_only) {
    first = rng_.between(sections_ ? 1 : 0, last);
    last = f_.has(Feature::PERFORM_THRU) ? rng_.between(first, last) : first;
  }
  s.words = {"PERFORM", paras_[static_cast<size_t>(g.paras[static_cast<size_t>(first)])].name};
  if (last != first || (f_.has(Feature::PERFORM_THRU) && !sections_ && rng_.chance(10))) {
    s.words.push_back(rng_.chance(70) ? "THRU" : "THROUGH");
    s.words.push_back(paras_[static_cast<size_t>(g.paras[static_cast<size_t>(last)])].name);
  }
  if (c.loops == 0 && rng_.chance(30)) {
    for (std::string& w : loop_phrase(false)) s.words.push_back(w);
  }
  return s;
}

// IF F-n < 2 ADD 1 TO F-n GO TO (this or an earlier paragraph of the group) [END-IF].
Stmt Generator::backward_go_to(const Ctx& c, Follow f) {
  std::vector<std::string> targets;
  for (int p : groups_[static_cast<size_t>(c.group)].paras)
    if (p <= c.para && !paras_[static_cast<size_t>(p)].name.empty())
      targets.push_back(paras_[static_cast<size_t>(p)].name);
  if (targets.empty()) return simple(f);
  std::string fuel = "F-" + std::to_string(++fuel_counters_);
  Stmt s;
  s.kind = Kind::IF;
  s.words = {fuel, "<", std::to_string(rng_.between(1, 2))};
  s.terminated = !may_terminate_open(f, Kind::IF, false) || rng_.chance(50);
  Stmt add;
  add.words = {"ADD", "1", "TO", fuel};
  Stmt go;
  go.kind = Kind::GO_TO;
  go.words = {"GO", "TO", rng_.pick(targets)};
  go.jump = true;
  s.arms.push_back({add, go});
  return s;
}

void Generator::paragraph_body(int para) {
  Para& p = paras_[static_cast<size_t>(para)];
  Ctx c;
  c.para = para;
  c.group = p.group;
  int sentences = rng_.between(1, 3);
  for (int k = 0; k < sentences; ++k)
    p.sentences.push_back(list(c, Follow::PERIOD, rng_.between(1, 3)));
}

// Writes the text and notes the blocks as qbcobc numbers them: a paragraph's block, then
// for each statement in order the blocks of its arms (each followed by its body's blocks,
// an implicit arm after the explicit ones), a continuation block where a statement follows
// one that may not go on to it, or starts the sentence after one holding NEXT SENTENCE.
class Writer {
 public:
  Writer(Rng& layout, const Features& f) : rng_(layout), f_(f) {
    mixed_case_ = f.has(Feature::MIXED_CASE) && rng_.chance(30);
    sequence_area_ = f.has(Feature::SEQUENCE_AREA) && rng_.chance(30);
  }
  // Writes one program up to the end of its PROCEDURE DIVISION.
  void program(const Generator& g);
  void end_program(const Generator& g);
  GeneratedProgram finish(const std::string& name, bool free_format);

 private:
  const Generator* g_ = nullptr;
  Rng& rng_;
  const Features& f_;
  std::vector<std::string> lines_;
  std::string cur_;
  std::vector<ExpectedBlock> blocks_;
  int tokens_ = 0;
  std::string paragraph_;
  std::string section_;
  bool mixed_case_ = false;
  bool sequence_area_ = false;

  uint32_t line() const { return static_cast<uint32_t>(lines_.size() + 1); }
  void newline() {
    if (!cur_.empty()) lines_.push_back(cur_);
    cur_.clear();
  }
  void raw(const std::string& text) {
    newline();
    lines_.push_back(text);
  }
  // A word in area B at the depth's indentation; returns its line.
  // Words in any case: COBOL reads them all as upper case (literals excepted).
  std::string spelled(const std::string& w) {
    if (!mixed_case_ || w.empty() || w[0] == '"' || rng_.chance(40)) return w;
    std::string out = w;
    bool lower_all = rng_.chance(60);
    for (size_t k = 0; k < out.size(); ++k)
      if (lower_all || k > 0)
        out[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[k])));
    return out;
  }
  uint32_t word(const std::string& text, int depth) {
    std::string w = spelled(text);
    size_t col = 11 + static_cast<size_t>(std::min(depth, 8)) * 3;
    if (!cur_.empty() && cur_.size() + 1 + w.size() > 72) newline();
    if (cur_.empty()) {
      cur_ = std::string(col, ' ') + w;
    } else {
      cur_ += " " + w;
    }
    return line();
  }
  uint32_t words(const std::vector<std::string>& ws, int depth) {
    uint32_t first = 0;
    for (size_t k = 0; k < ws.size(); ++k) {
      if (k > 0) noise(depth);
      uint32_t at = word(ws[k], depth);
      if (k == 0) first = at;
    }
    return first;
  }
  // Comment and blank lines between words.
  void noise(int) {
    if (!f_.has(Feature::COMMENTS) || !rng_.chance(3)) return;
    if (rng_.chance(50))
      raw("      *> a comment line between words");
    else
      raw("");
  }
  void maybe_newline(int percent) {
    if (rng_.chance(percent)) newline();
  }

  size_t open_block(BlockKind kind, uint32_t first_line) {
    ExpectedBlock b;
    b.kind = kind;
    b.program = g_->name_;
    b.section = section_;
    b.paragraph = paragraph_;
    b.first_line = first_line;
    blocks_.push_back(b);
    return blocks_.size() - 1;
  }
  void statement_line(size_t block, uint32_t at) { blocks_[block].statement_lines.push_back(at); }
  // DISPLAY "@Tnnnn" as the block's first statement.
  void trace(size_t block, int depth) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"@T%04d\"", ++tokens_);
    maybe_newline(85);
    if (cur_.size() + 17 > 72) newline();  // the literal on the DISPLAY's line
    uint32_t at = word("DISPLAY", depth);
    word(buf, depth);
    statement_line(block, at);
    blocks_[block].token = std::string(buf + 1, 6);
    if (blocks_[block].first_line == 0) blocks_[block].first_line = at;
  }
  size_t list(const std::vector<Stmt>& stmts, size_t block, int depth);
  void statement(const Stmt& s, size_t block, int depth);
  void paragraph(const Para& p);
  void period();
  void data_division();
};

size_t Writer::list(const std::vector<Stmt>& stmts, size_t block, int depth) {
  bool need = false;
  for (const Stmt& s : stmts) {
    if (need) {
      block = open_block(BlockKind::CONTINUATION, 0);
      trace(block, depth);
    }
    statement(s, block, depth);
    need = breaking(s);
  }
  return block;
}

void Writer::statement(const Stmt& s, size_t block, int depth) {
  maybe_newline(80);
  switch (s.kind) {
    case Kind::IF: {
      uint32_t at = word("IF", depth);
      statement_line(block, at);
      words(s.words, depth);
      if (s.then_word) word("THEN", depth);
      size_t then_block = open_block(BlockKind::THEN, at);
      trace(then_block, depth + 1);
      list(s.arms[0], then_block, depth + 1);
      if (s.has_else) {
        maybe_newline(80);
        uint32_t else_at = word("ELSE", depth);
        size_t else_block = open_block(BlockKind::ELSE, else_at);
        trace(else_block, depth + 1);
        list(s.arms[1], else_block, depth + 1);
      } else {
        size_t b = open_block(BlockKind::IMPLICIT_ELSE, at);
        blocks_[b].parent_token = blocks_[block].token;
        blocks_[b].arm_tokens = {blocks_[then_block].token};
      }
      if (s.terminated) {
        maybe_newline(80);
        word("END-IF", depth);
      }
      return;
    }
    case Kind::EVALUATE: {
      uint32_t at = word("EVALUATE", depth);
      statement_line(block, at);
      words(s.words, depth);
      std::vector<std::string> arm_tokens;
      bool other = false;
      for (size_t k = 0; k < s.arms.size(); ++k) {
        uint32_t first = 0;
        for (const auto& phrase : s.whens[k]) {
          maybe_newline(85);
          uint32_t w = word("WHEN", depth + 1);
          if (first == 0) first = w;
          words(phrase, depth + 1);
        }
        bool is_other =
            s.whens[k].size() == 1 && s.whens[k][0].size() == 1 && s.whens[k][0][0] == "OTHER";
        if (is_other) other = true;
        size_t b = open_block(is_other ? BlockKind::OTHER : BlockKind::WHEN, first);
        trace(b, depth + 2);
        arm_tokens.push_back(blocks_[b].token);
        list(s.arms[k], b, depth + 2);
      }
      if (!other) {
        size_t b = open_block(BlockKind::IMPLICIT_OTHER, at);
        blocks_[b].parent_token = blocks_[block].token;
        blocks_[b].arm_tokens = arm_tokens;
      }
      if (s.terminated) {
        maybe_newline(80);
        word("END-EVALUATE", depth);
      }
      return;
    }
    case Kind::ARITH: {
      uint32_t at = words(s.words, depth);
      statement_line(block, at);
      size_t arm = 0;
      std::string error_token;
      if (!s.error_words.empty()) {
        maybe_newline(70);
        size_t b = open_block(BlockKind::SIZE_ERROR, words(s.error_words, depth + 1));
        trace(b, depth + 2);
        error_token = blocks_[b].token;
        list(s.arms[arm++], b, depth + 2);
      }
      if (!s.not_words.empty()) {
        maybe_newline(70);
        size_t b = open_block(BlockKind::NOT_SIZE_ERROR, words(s.not_words, depth + 1));
        trace(b, depth + 2);
        list(s.arms[arm++], b, depth + 2);
      } else {
        size_t b = open_block(BlockKind::IMPLICIT_PHRASE, at);
        blocks_[b].parent_token = blocks_[block].token;
        blocks_[b].arm_tokens = {error_token};
      }
      if (s.terminated) {
        maybe_newline(80);
        word("END-" + s.verb, depth);
      }
      return;
    }
    case Kind::INLINE_PERFORM: {
      uint32_t at = word("PERFORM", depth);
      statement_line(block, at);
      words(s.words, depth);
      size_t b = open_block(BlockKind::PERFORM_BODY, at);
      trace(b, depth + 1);
      list(s.arms[0], b, depth + 1);
      maybe_newline(80);
      word("END-PERFORM", depth);
      return;
    }
    default:
      statement_line(block, words(s.words, depth));
      return;
  }
}

void Writer::period() {
  if (f_.has(Feature::AWKWARD_PERIODS)) {
    int roll = rng_.below(100);
    if (roll < 8) {
      newline();
      word(".", 0);
    } else if (roll < 12) {
      raw("      *> the period of this sentence is on the next line");
      word(".", 1);
    } else if (roll < 16) {
      if (cur_.size() + 1 > 72) newline();
      cur_ += cur_.empty() ? std::string(11, ' ') + "." : ".";
      word(".", 0);  // an empty sentence
    } else {
      if (cur_.size() + 1 > 72 || cur_.empty()) newline();
      cur_ += cur_.empty() ? std::string(11, ' ') + "." : ".";
    }
    if (rng_.chance(85)) newline();  // else the next sentence starts on this line
    return;
  }
  if (cur_.size() + 1 > 72) newline();
  cur_ += cur_.empty() ? std::string(11, ' ') + "." : ".";
  newline();
}

void Writer::paragraph(const Para& p) {
  paragraph_ = p.is_section ? "" : p.name;
  if (p.is_section || p.name.empty()) section_ = p.is_section ? p.name : "";
  size_t block;
  if (!p.name.empty()) {
    newline();
    cur_ = "       " + spelled(p.name) + (p.is_section ? " " + spelled("SECTION") + "." : ".");
    uint32_t at = line();
    if (!f_.has(Feature::AWKWARD_PERIODS) || rng_.chance(85)) newline();
    block = open_block(p.is_section ? BlockKind::SECTION : BlockKind::PARAGRAPH, at);
  } else {
    block = open_block(BlockKind::PARAGRAPH, 0);  // the first statement's line
  }
  bool need = false;
  bool after_next_sentence = false;
  bool first = true;
  for (const auto& sentence : p.sentences) {
    bool has_next_sentence = false;
    for (size_t k = 0; k < sentence.size(); ++k) {
      if (first) {
        trace(block, 0);
        first = false;
      } else if (need || (k == 0 && after_next_sentence)) {
        block = open_block(BlockKind::CONTINUATION, 0);
        trace(block, 0);
      }
      statement(sentence[k], block, 0);
      need = breaking(sentence[k]);
      if (holds_next_sentence(sentence[k])) has_next_sentence = true;
    }
    period();
    after_next_sentence = has_next_sentence;
  }
}

void Writer::data_division() {
  raw("       DATA DIVISION.");
  raw("       WORKING-STORAGE SECTION.");
  for (size_t k = 0; k < g_->vars_.size(); ++k) {
    raw("       01 " + g_->vars_[k] + " PIC 9 VALUE " + std::to_string(g_->var_values_[k]) + ".");
    if (k == 0)
      for (size_t c = 0; c < g_->conditions_.size(); ++c)
        raw("          88 " + g_->conditions_[c] + " VALUE " +
            std::to_string(g_->condition_values_[c]) + ".");
  }
  for (int k = 1; k <= g_->loop_counters_; ++k)
    raw("       01 L-" + std::to_string(k) + " PIC 99 VALUE 0.");
  for (int k = 1; k <= g_->fuel_counters_; ++k)
    raw("       01 F-" + std::to_string(k) + " PIC 9 VALUE 0.");
}

void Writer::program(const Generator& g) {
  g_ = &g;
  paragraph_.clear();
  section_.clear();
  if (lines_.empty()) raw("      *> by qbcobc_gen: each block starts with DISPLAY \"@Tnnnn\"");
  raw("       IDENTIFICATION DIVISION.");
  raw("       PROGRAM-ID. " + g.name_ + ".");
  data_division();
  raw("       PROCEDURE DIVISION.");
  for (const Para& p : g.paras_) paragraph(p);
  newline();
}

void Writer::end_program(const Generator& g) { raw("       END PROGRAM " + g.name_ + "."); }

GeneratedProgram Writer::finish(const std::string& name, bool free_format) {
  newline();
  GeneratedProgram out;
  out.name = name;
  out.free_format = free_format;
  // Sequence numbers in columns 1-6 and an identification area in 73-80, which the
  // compiler ignores in fixed format.
  int sequence = 0;
  for (std::string l : lines_) {
    if (sequence_area_ && !out.free_format) {
      char number[8];
      std::snprintf(number, sizeof number, "%06d", (sequence += 10) % 1000000);
      l.resize(72, ' ');
      l.replace(0, 6, number);
      l += "GEN-SEQ.";
    }
    out.source += l + "\n";
  }
  out.blocks = std::move(blocks_);
  return out;
}

void Generator::build() {
  int nvars = rng_.between(2, 4);
  for (int k = 0; k < nvars; ++k) {
    vars_.push_back(new_name(false));
    var_values_.push_back(rng_.between(0, 9));
  }
  int nconds = rng_.between(0, 2);
  for (int k = 0; k < nconds; ++k) {
    conditions_.push_back(new_name(false));
    condition_values_.push_back(rng_.between(0, 9));
  }
  // Groups and their paragraphs first, so that statements can name any of them. In a
  // program with sections each group is one section, its header first.
  sections_ = f_.has(Feature::SECTIONS) && rng_.chance(40);
  free_format_ = f_.has(Feature::FREE_FORMAT) && rng_.chance(25);
  int ngroups = rng_.between(2, 5);
  for (int g = 0; g < ngroups; ++g) {
    Group group;
    int n = sections_ ? rng_.between(0, 2) : rng_.between(1, 3);
    if (g == 0 && f_.has(Feature::BEFORE_PARAGRAPHS) && rng_.chance(25)) {
      Para p;
      p.group = 0;
      paras_.push_back(p);
      group.paras.push_back(static_cast<int>(paras_.size()) - 1);
    }
    if (sections_) {
      Para p;
      p.name = new_name(true);
      p.group = g;
      p.is_section = true;
      paras_.push_back(p);
      group.paras.push_back(static_cast<int>(paras_.size()) - 1);
    }
    for (int k = 0; k < n; ++k) {
      Para p;
      p.name = new_name(true);
      p.group = g;
      paras_.push_back(p);
      group.paras.push_back(static_cast<int>(paras_.size()) - 1);
    }
    // The main group is never performed; another group with a GO TO is performed whole,
    // which needs THRU when it has several paragraphs.
    group.whole_only =
        g == 0 || (group.paras.size() > 1 && (sections_ || f_.has(Feature::PERFORM_THRU)) &&
                   (f_.has(Feature::GO_TO) || f_.has(Feature::BACKWARD_GO_TO)) && rng_.chance(50));
    groups_.push_back(group);
  }
  for (size_t p = 0; p < paras_.size(); ++p) paragraph_body(static_cast<int>(p));
  // The main group ends by performing every other group once, so that each runs.
  std::vector<Stmt> drive;
  for (size_t g = 1; g < groups_.size(); ++g) {
    const std::vector<int>& ps = groups_[g].paras;
    bool thru = f_.has(Feature::PERFORM_THRU) && !sections_;
    for (size_t k = 0; k < (thru || sections_ ? 1 : ps.size()); ++k) {
      Stmt s;
      s.kind = Kind::PERFORM;
      s.words = {"PERFORM", paras_[static_cast<size_t>(ps[k])].name};
      if (thru && ps.size() > 1) {
        s.words.push_back("THRU");
        s.words.push_back(paras_[static_cast<size_t>(ps.back())].name);
      }
      drive.push_back(s);
    }
  }
  if (!callees_.empty()) {
    // cobc 3.1.2 writes C that does not compile when a later program of the source computes
    // with decimals and the first does not (gen-findings 5): the first computes once too.
    Stmt s;
    s.words = {"COMPUTE", vars_[0], "=", "FUNCTION", "MOD", "(",
               vars_[0],  "+",      "7", ",",        "10",  ")"};
    drive.push_back(s);
  }
  for (const std::string& callee : callees_) {
    Stmt s;
    s.kind = Kind::CALL;
    s.words = {"CALL", "\"" + callee + "\""};
    drive.push_back(s);
  }
  Para& main_end = paras_[static_cast<size_t>(groups_[0].paras.back())];
  if (!drive.empty()) main_end.sentences.push_back(drive);
  Stmt stop;
  stop.kind = Kind::STOP;
  bool first_form = rng_.chance(70);
  if (sub_)
    stop.words = first_form ? std::vector<std::string>{"GOBACK"}
                            : std::vector<std::string>{"EXIT", "PROGRAM"};
  else
    stop.words =
        first_form ? std::vector<std::string>{"STOP", "RUN"} : std::vector<std::string>{"GOBACK"};
  stop.jump = true;
  main_end.sentences.push_back({stop});
}

}  // namespace

GeneratedProgram generate(uint64_t seed, const Features& features) {
  Rng top(seed ^ 0xA5A5A5A55A5A5A5Aull);
  char name[32];
  std::snprintf(name, sizeof name, "GEN%llu", static_cast<unsigned long long>(seed % 100000000));
  int subs = features.has(Feature::CALLED_PROGRAMS) && top.chance(30) ? top.between(1, 2) : 0;
  bool contained = top.chance(50);
  std::vector<std::string> sub_names;
  for (int k = 1; k <= subs; ++k) sub_names.push_back(std::string(name) + "-S" + std::to_string(k));
  Generator main(seed, features, name, sub_names, false);
  main.build();
  std::vector<std::unique_ptr<Generator>> called;
  for (int k = 0; k < subs; ++k) {
    called.push_back(std::make_unique<Generator>(seed * 1000003 + static_cast<uint64_t>(k) + 1,
                                                 features, sub_names[static_cast<size_t>(k)],
                                                 std::vector<std::string>{}, true));
    called.back()->build();
  }
  Rng layout(seed ^ 0x5DEECE66Dull);
  Writer w(layout, features);
  w.program(main);
  if (contained) {
    for (const auto& g : called) {
      w.program(*g);
      w.end_program(*g);
    }
    w.end_program(main);
  } else {
    if (subs > 0) w.end_program(main);
    for (const auto& g : called) {
      w.program(*g);
      w.end_program(*g);
    }
  }
  return w.finish(name, main.free_format());
}

}  // namespace qb::gen
