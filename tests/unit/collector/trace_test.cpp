// Trace output: the bytes of "trace.out" (header records and values), buffering of 128
// values or one value at a time, headers on every change of program, the trace entry
// while disabled or for an unregistered block, and a trace file that cannot be created.
#include "collector/trace.h"

#include <cstring>

#include "collector/log.h"
#include "collector/state.h"
#include "collector_support.h"

namespace qb::collector::testing {
namespace {

using Bytes8 = std::vector<uint8_t>;

// The header a reader expects for a file name: FF FF 00, the name, FF up to an even
// length with at least three of them.
Bytes8 header(std::string_view name, size_t fill) {
  // The caller picks the fill because it depends on the name's length: seven characters give 3 + 7
  // + 4 = 14 bytes, eight give 3 + 8 + 3 = 14.
  Bytes8 bytes = {0xFF, 0xFF, 0x00};
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.insert(bytes.end(), fill, 0xFF);
  return bytes;
}

Bytes8 value_bytes(uint16_t v) {
  Bytes8 bytes(2);
  std::memcpy(bytes.data(), &v, 2);  // as the caller holds it in storage
  return bytes;
}

// Joins the parts in the order given, so an expected file reads as the sequence of headers and
// values a test's calls should leave.
Bytes8 concat(std::initializer_list<Bytes8> parts) {
  Bytes8 all;
  for (const Bytes8& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Watches the trace file from both sides: the file hook counts write operations and can refuse the
// create, while the helpers read back what has reached the disk. Comparing the two shows whether a
// value is still buffered.
class TraceTest : public CollectorTest {
 public:
  void SetUp() override {
    CollectorTest::SetUp();
    // The hook is asked before each file operation. Writes are counted and let through; only a
    // create of the trace file can be refused, and only while the flag is set, so a test may
    // change the flag between registrations.
    rt::services().file_fault = [this](rt::FileOperation op, std::string_view name) {
      if (op == rt::FileOperation::write && name.find("trace.out") != std::string_view::npos) {
        ++trace_writes;
      }
      return fault_on_trace_create && op == rt::FileOperation::create &&
                     name.find("trace.out") != std::string_view::npos
                 ? rt::ACCESS_DENIED
                 : rt::OK;
    };
  }

  // The temporary byte vector lives until the full call expression ends, so the pointer is valid
  // only during trace_value.
  void trace(Block& block, uint16_t v) { trace_value(block.data(), value_bytes(v).data()); }
  // Reads the file afresh on each call, so values still waiting in the buffer do not appear here.
  Bytes8 trace_file() { return read_bytes("trace.out"); }
  size_t trace_size() { return read_bytes("trace.out").size(); }

  // Runs on through the whole test without being reset, so tests that register a program first
  // compare it with a count taken earlier.
  int trace_writes = 0;
  bool fault_on_trace_create = false;
};

struct HeaderCase {
  size_t name_length;
  size_t header_length;
  size_t fill;
};

class TraceHeaderTest : public TraceTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(TraceHeaderTest, HeaderHasNameFromOffsetThreeAndEvenLength) {
  const HeaderCase& c = GetParam();
  configure({"RESULT out.qbr"});
  // The fixed parts "/t/" and ".so" take six characters, so a case needs a name length of at least
  // 6; 7 gives "/t/n.so".
  std::string name = "/t/" + std::string(c.name_length - 6, 'n') + ".so";
  ASSERT_EQ(name.size(), c.name_length);
  Block block = make_block(MODE_TRACE, 4);
  enter_as(name, block);
  EXPECT_EQ(state().config[config::TRACE_FILE_OPEN], 1);
  Bytes8 expected = header(name, c.fill);
  ASSERT_EQ(expected.size(), c.header_length);
  EXPECT_EQ(trace_file(), expected);
}

// Odd and even lengths are both covered. For 40, 3 + 40 + 3 = 46 is already even; for 41 the same
// sum is 47, so a fourth FF brings it to 48.
INSTANTIATE_TEST_SUITE_P(Lengths, TraceHeaderTest,
                         ::testing::Values(HeaderCase{40, 46, 3}, HeaderCase{41, 48, 4},
                                           HeaderCase{7, 14, 4}, HeaderCase{100, 106, 3}),
                         [](const ::testing::TestParamInfo<HeaderCase>& info) {
                           return "NameLength" + std::to_string(info.param.name_length);
                         });

TEST_F(TraceTest, RegistrationLogsTraceOutputAsARecordOnly) {
  // DEBUG opens the log; without LOGNAME the log-file setting is off, so only the trace
  // set-up's record (which checks no setting) reaches the file, and it is not echoed.
  configure({"RESULT out.qbr", "DEBUG YES"});
  Block block = make_block(MODE_TRACE, 1);
  enter_as("/t/A.so", block);
  clean_up();
  EXPECT_EQ(read_lines("QUILBRANE.log"), std::vector<std::string>{"TRACE OUTPUT"});
  // The whole console is compared, so an echoed "TRACE OUTPUT" line would fail here.
  EXPECT_EQ(console, (std::vector<std::string>{"QUILBRANE Initialized, prog-id     1",
                                               "New program         /t/A.so"}));
}

TEST_F(TraceTest, BufferOf128ValuesIsWrittenInOneWriteAtThe128thValue) {
  configure({"RESULT out.qbr"});
  Block block = make_block(MODE_TRACE, 1);
  enter_as("/t/P.so", block);
  const size_t header_size = header("/t/P.so", 4).size();
  const int writes_after_registration = trace_writes;  // the first byte and the header
  Bytes8 values;
  // Multiplying by 257 puts the same byte in both halves, 1 becoming 0x0101 and 127 becoming
  // 0x7F7F. Each value is therefore distinct, and its bytes read the same in either byte order.
  for (uint16_t v = 1; v <= 127; ++v) {
    trace(block, static_cast<uint16_t>(v * 257));
    Bytes8 b = value_bytes(static_cast<uint16_t>(v * 257));
    values.insert(values.end(), b.begin(), b.end());
  }
  // After 127 values the file still ends at the header, and no write has been attempted.
  EXPECT_EQ(trace_size(), header_size);
  EXPECT_EQ(trace_writes, writes_after_registration);
  trace(block, 128 * 257);
  Bytes8 last = value_bytes(128 * 257);
  values.insert(values.end(), last.begin(), last.end());
  EXPECT_EQ(trace_writes, writes_after_registration + 1);
  // One write carried the full buffer: 128 values of two bytes are 256 bytes.
  EXPECT_EQ(trace_size(), header_size + 256);

  // The 129th value starts a new buffer, written when the trace closes.
  trace(block, 0xBEEF);
  EXPECT_EQ(trace_size(), header_size + 256);
  close_trace();
  // The file must hold all 129 values in call order, which also shows that the buffer was neither
  // written twice nor left with old values at the close.
  EXPECT_EQ(trace_file(), concat({header("/t/P.so", 4), values, value_bytes(0xBEEF)}));
  EXPECT_EQ(state().config[config::TRACE_FILE_OPEN], 0);
}

TEST_F(TraceTest, CommitTraceWritesEveryValueAtOnce) {
  configure({"RESULT out.qbr", "COMMIT-TRACE YES"});
  Block block = make_block(MODE_TRACE, 1);
  enter_as("/t/P.so", block);
  size_t size = trace_size();
  // Each value must cost exactly one write and add two bytes before the next call; the expected
  // size is advanced inside the comparison.
  for (uint16_t v : {0x0102, 0x0304, 0x0506}) {
    int writes = trace_writes;
    trace(block, v);
    EXPECT_EQ(trace_writes, writes + 1);
    EXPECT_EQ(trace_size(), size += 2);
  }
}

TEST_F(TraceTest, AlternatingProgramsGetAHeaderAtEveryChangeWithPendingValuesFirst) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_TRACE, 1), b = make_block(MODE_TRACE, 1);
  enter_as("/t/A.so", a);
  enter_as("/t/B.so", b);
  trace(a, 1);
  trace(a, 2);
  trace(b, 3);
  trace(a, 4);
  close_trace();
  Bytes8 ha = header("/t/A.so", 4), hb = header("/t/B.so", 4);
  // The first two headers come from the registrations. B is then current, so A's first value needs
  // a new header, while its second does not. Values 1 and 2 must leave the buffer before B's
  // header is written, or they would be read as B's.
  EXPECT_EQ(trace_file(), concat({ha, hb, ha, value_bytes(1), value_bytes(2), hb, value_bytes(3),
                                  ha, value_bytes(4)}));
}

TEST_F(TraceTest, HeaderIsWrittenAgainAfterAnotherProgramRegistered) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_TRACE, 1), c = make_block(MODE_COUNTS, 1);
  enter_as("/t/A.so", a);
  trace(a, 1);
  enter_as("/t/C.so", c);  // writes no header, but becomes the current program
  trace(a, 2);
  close_trace();
  Bytes8 ha = header("/t/A.so", 4);
  // The second header for A is the only sign of C in the file: C wrote nothing, yet A had to be
  // named again.
  EXPECT_EQ(trace_file(), concat({ha, value_bytes(1), ha, value_bytes(2)}));
}

TEST_F(TraceTest, ProgramMadeCurrentWithoutHeaderGetsOneBeforeItsFirstValue) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_TRACE, 1), b = make_block(MODE_TRACE, 1),
        c = make_block(MODE_COUNTS, 1);
  enter_as("/t/A.so", a);
  enter_as("/t/B.so", b);
  enter(a);  // Old program: current again, no header of its own
  trace(a, 1);
  enter_as("/t/C.so", c);  // another mode: no header at registration
  trace(c, 2);
  close_trace();
  EXPECT_EQ(trace_file(), concat({header("/t/A.so", 4), header("/t/B.so", 4), header("/t/A.so", 4),
                                  value_bytes(1), header("/t/C.so", 4), value_bytes(2)}));
}

TEST_F(TraceTest, ValuesBeforeTheFileExistsAreDropped) {
  configure({"RESULT out.qbr"});
  Block c = make_block(MODE_COUNTS, 1), t = make_block(MODE_TRACE, 1);
  enter_as("/t/C.so", c);
  // No trace-mode program has registered yet, so there is no file to take these two values. They
  // must not be kept and written later under T's header.
  trace(c, 1);
  trace(c, 2);
  enter_as("/t/T.so", t);
  trace(t, 3);
  close_trace();
  EXPECT_EQ(trace_file(), concat({header("/t/T.so", 4), value_bytes(3)}));
}

TEST_F(TraceTest, EndOfRunFlushesAndClosesAndTheNextRunCreatesTheFileAnew) {
  configure({"RESULT out.qbr"});
  Block a = make_block(MODE_TRACE, 1);
  enter_as("/t/A.so", a);
  trace(a, 7);
  rt::end_run_unit();
  EXPECT_EQ(state().config[config::TRACE_FILE_OPEN], 0);
  EXPECT_EQ(trace_file(), concat({header("/t/A.so", 4), value_bytes(7)}));

  // The second program has a different name, so anything left over from the first run's file would
  // show in the comparison below.
  Block b = make_block(MODE_TRACE, 1);
  enter_as("/t/Be.so", b);
  trace(b, 8);
  rt::end_run_unit();
  EXPECT_EQ(trace_file(), concat({header("/t/Be.so", 3), value_bytes(8)}));
}

TEST_F(TraceTest, TraceCallsWhileDisabledReturnAtOnce) {
  unconfigure();
  Block block = make_block(MODE_TRACE, 1);
  enter(block);  // scratch area; the record address field still holds the mode byte
  trace(block, 1);
  // This block is never entered, so the disabled check has to come before any use of the block's
  // fields.
  Block never = make_block(MODE_TRACE, 1);
  trace(never, 2);
  EXPECT_FALSE(file_exists("trace.out"));
  EXPECT_EQ(state().trace_entry_count, 0);
}

struct UnregisteredCase {
  const char* name;
  uint8_t mode;
};

class UnregisteredTraceTest : public TraceTest,
                              public ::testing::WithParamInterface<UnregisteredCase> {};

TEST_P(UnregisteredTraceTest, NeverRegisteredBlockIsAFatalError) {
  configure({"RESULT out.qbr", "ECHOLOG OFF"});
  Block registered = make_block(MODE_TRACE, 1);
  // Registering one block first leaves the collector running and enabled, so the error in the
  // child comes from the other block's state alone.
  enter(registered);
  // The fatal error ends the process, so it is provoked in a child whose exit status and console
  // can be examined.
  ChildOutcome outcome = run_in_child([&] {
    // Unregistered: buffer address 0, and the mode byte where the record address goes.
    Block never = make_block(GetParam().mode, 1);
    trace(never, 1);
  });
  ASSERT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.console,
            (std::vector<std::string>{std::string(test_message(1, 20)), "QUILBRANE  00001"}));
}

// With ModeByteThree the record address field is not zero, so a test of that field alone would
// take the block for a registered one.
INSTANTIATE_TEST_SUITE_P(Blocks, UnregisteredTraceTest,
                         ::testing::Values(UnregisteredCase{"ModeByteZero", 0},
                                           UnregisteredCase{"ModeByteThree", MODE_TRACE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceTest, TraceFileThatCannotBeCreatedIsReportedAndTheRunGoesOn) {
  // Set before the program is entered, because the trace file is created during registration.
  fault_on_trace_create = true;
  configure({"RESULT out.qbr", "ECHOLOG OFF"});
  Block a = make_block(MODE_TRACE, 2);
  enter_as("/t/A.so", a);
  EXPECT_EQ(console, std::vector<std::string>{std::string(test_message(3, 43))});
  EXPECT_EQ(state().config[config::TRACE_FILE_OPEN], 0);
  // The block still receives a buffer address, so it counts as registered and the calls below do
  // not end in the fatal error.
  ASSERT_NE(a.buffer_address(), 0u);
  trace(a, 1);
  // With the value before it this makes 201 values, well past the 128 at which a full buffer would
  // be written.
  for (int i = 0; i < 200; ++i) trace(a, 2);
  EXPECT_EQ(trace_writes, 0);

  // A later trace-mode registration tries again.
  fault_on_trace_create = false;
  Block b = make_block(MODE_TRACE, 1);
  enter_as("/t/B.so", b);
  EXPECT_EQ(state().config[config::TRACE_FILE_OPEN], 1);
  trace(b, 3);
  rt::end_run_unit();
  // The file starts with B's header, so none of A's 201 values were held back for it.
  EXPECT_EQ(trace_file(), concat({header("/t/B.so", 4), value_bytes(3)}));
  EXPECT_TRUE(file_exists("out.qbr"));
}

TEST_F(TraceTest, ValueFromAProgramOfAnotherModeIsRecordedWhileTheFileIsOpen) {
  configure({"RESULT out.qbr"});
  Block t = make_block(MODE_TRACE, 1), c = make_block(MODE_BIT_MAP, 1);
  enter_as("/t/T.so", t);
  enter_as("/t/C.so", c);
  trace(c, 9);
  close_trace();
  // The mode decides whether registration writes a header, not whether a value is accepted: C gets
  // its header with its first value.
  EXPECT_EQ(trace_file(), concat({header("/t/T.so", 4), header("/t/C.so", 4), value_bytes(9)}));
}

}  // namespace
}  // namespace qb::collector::testing
