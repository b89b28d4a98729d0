/*
 * Checks how a table of fields, each with a form, an id and a part, carries a record to a stream
 * and back, and then onto a live object. The first tests write, read and copy a Record through
 * table(), with whole, partial, empty and out-of-range input. The later ones apply an Applied
 * record to an Owner through appliedTable(), whose entries add a step and a way of applying; Owner
 * logs the setter calls so that their order can be compared. Part bits select the fields in
 * reading, copying and applying, while writing takes the whole table.
 */
#include "foundation/zib_FieldTable.h"

#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tamborix::test;

namespace
{
// The values run from 0 to 2, the same limits the table gives the colour field. A new enumerator
// needs the upper limit there raised, or it would be read as unknown.
enum class Shade : uint8_t
{
    red,
    green,
    blue,
};

// The initial values are the fallbacks the tests expect when a field is absent or refused, so
// changing one changes those expectations too.
struct Record
{
    bool flag = false;
    uint8_t small = 5;
    uint16_t wide = 1;
    int8_t signedSmall = 0;
    int32_t number = 0;
    Shade colour = Shade::green;
    float level = 0.5f;
    double position = 0.25;
    juce::String name;
    juce::Range<int> span { 10, 20 };
    uint8_t bytes[4] { 1, 2, 3, 4 };
};

// Parts are single bits, so that partA | partB selects both; a third part would need the value 4.
constexpr uint8_t partA = 1, partB = 2;

const std::vector<zib::Field<Record>>& table()
{
    using zib::field;
    using zib::OutOfRange;
    using zib::Stored;
    // The numbers after the member are its lowest and highest value. A value outside them is
    // clamped unless the field names OutOfRange::fallBack. The call then gives the id in the
    // stream and the part. The wide field has no limits, so 40000 passes through unchanged.
    static const std::vector<zib::Field<Record>> fields {
        field<Stored::boolean, &Record::flag> (1, partA),
        field<Stored::uint8, &Record::small, 1.0, 10.0> (2, partA),
        field<Stored::uint16, &Record::wide> (3, partA),
        field<Stored::int8, &Record::signedSmall, -50.0, 50.0> (4, partA),
        field<Stored::int32, &Record::number, 0.0, 3.0, OutOfRange::fallBack> (5, partA),
        field<Stored::enumeration, &Record::colour, 0.0, 2.0, OutOfRange::fallBack> (6, partB),
        field<Stored::float32, &Record::level, 0.0, 1.0> (7, partB),
        field<Stored::float64, &Record::position, 0.0, 1.0> (8, partB),
        field<Stored::string, &Record::name> (9, partB),
        field<Stored::range, &Record::span> (10, partB),
        field<Stored::trivial, &Record::bytes> (11, partB),
    };
    return fields;
}

// Each member differs from its initial value, so a field that was not read shows up in the
// comparison. The values also stay inside the table's limits, since clamping would spoil the round
// trip. 40000 does not fit a signed 16-bit number, which would expose a wrong sign.
Record changed()
{
    Record r;
    r.flag = true;
    r.small = 9;
    r.wide = 40000;
    r.signedSmall = -7;
    r.number = 2;
    r.colour = Shade::blue;
    r.level = 0.75f;
    r.position = 0.125;
    r.name = "kick";
    r.span = { 3, 30 };
    r.bytes[0] = 9;
    r.bytes[3] = 7;
    return r;
}

void expectSame (const Record& a, const Record& b)
{
    EXPECT_EQ (a.flag, b.flag);
    EXPECT_EQ (a.small, b.small);
    EXPECT_EQ (a.wide, b.wide);
    EXPECT_EQ (a.signedSmall, b.signedSmall);
    EXPECT_EQ (a.number, b.number);
    EXPECT_EQ (a.colour, b.colour);
    EXPECT_EQ (a.level, b.level);
    EXPECT_EQ (a.position, b.position);
    EXPECT_EQ (a.name, b.name);
    EXPECT_EQ (a.span, b.span);
    // Comparing the arrays with == would compare their addresses, so the elements are compared
    // instead.
    EXPECT_TRUE (std::equal (std::begin (a.bytes), std::end (a.bytes), std::begin (b.bytes)));
}

Bytes written (const Record& r)
{
    // No parts are passed, so fields of both parts reach the stream.
    return writeStream ([&r] (zib::Writer& w) { zib::writeFields (w, table(), r); });
}
} // namespace

TEST (FieldTable, EveryFormRoundTripsAndAbsentFieldsKeepTheirFallback)
{
    const auto stored = written (changed());
    Record back;
    {
        StreamReader in (stored);
        zib::readFields (in.reader, table(), back, partA | partB);
    }
    expectSame (back, changed());
    // The same record writes the same bytes again.
    EXPECT_EQ (written (back), stored);

    // Only the parts asked for are read; the rest keep what the record held.
    Record onlyA;
    {
        StreamReader in (stored);
        zib::readFields (in.reader, table(), onlyA, partA);
    }
    // The flag and the wide number belong to partA and take the stored values. The colour and the
    // name belong to partB, so they stay green and empty although the stream holds blue and kick.
    EXPECT_TRUE (onlyA.flag);
    EXPECT_EQ (onlyA.wide, 40000);
    EXPECT_EQ (onlyA.colour, Shade::green);
    EXPECT_EQ (onlyA.name, juce::String());

    // An empty stream leaves every fallback in place.
    const auto empty = writeStream ([] (zib::Writer&) {});
    // Starting from changed values rather than a new Record shows that absent fields are left
    // alone, not reset to their initial values.
    Record untouched = changed();
    {
        StreamReader in (empty);
        zib::readFields (in.reader, table(), untouched, partA | partB);
    }
    expectSame (untouched, changed());
}

TEST (FieldTable, ValuesFromAFileAreBroughtIntoRange)
{
    struct Case
    {
        // A case writes one field under an id of table() and checks the one member that id belongs
        // to.
        const char* what;
        std::function<void (zib::Writer&)> write;
        std::function<void (const Record&)> check;
    };
    // Clamping moves a value to the nearer limit: 200 under id 2, limited to 1 to 10, becomes 10.
    // Falling back keeps what the record held: 4 under id 5, limited to 0 to 3, leaves 0 where
    // clamping would give 3. Values that are not finite are refused even in a clamped field: minus
    // infinity keeps 0.25, while the finite 1.0e300 becomes 1.0.
    const std::vector<Case> cases {
        { "clamped below", [] (zib::Writer& w) { w.writeUInt8 (2, 0); },
          [] (const Record& r) { EXPECT_EQ (r.small, 1); } },
        { "clamped above", [] (zib::Writer& w) { w.writeUInt8 (2, 200); },
          [] (const Record& r) { EXPECT_EQ (r.small, 10); } },
        { "signed clamped", [] (zib::Writer& w) { w.writeInt8 (4, -100); },
          [] (const Record& r) { EXPECT_EQ (r.signedSmall, -50); } },
        { "out of range falls back", [] (zib::Writer& w) { w.writeInt (5, 4); },
          [] (const Record& r) { EXPECT_EQ (r.number, 0); } },
        { "negative falls back", [] (zib::Writer& w) { w.writeInt (5, -1); },
          [] (const Record& r) { EXPECT_EQ (r.number, 0); } },
        { "unknown enumerator falls back", [] (zib::Writer& w) { w.writeEnumValue (6, 3); },
          [] (const Record& r) { EXPECT_EQ (r.colour, Shade::green); } },
        { "NaN keeps the fallback", [] (zib::Writer& w) { w.writeFloat (7, std::nanf ("")); },
          [] (const Record& r) { EXPECT_EQ (r.level, 0.5f); } },
        { "infinity keeps the fallback", [] (zib::Writer& w) { w.writeDouble (8, -INFINITY); },
          [] (const Record& r) { EXPECT_EQ (r.position, 0.25); } },
        { "large double clamped", [] (zib::Writer& w) { w.writeDouble (8, 1.0e300); },
          [] (const Record& r) { EXPECT_EQ (r.position, 1.0); } },
        { "another form keeps the fallback", [] (zib::Writer& w) { w.writeString (2, "x"); },
          [] (const Record& r) { EXPECT_EQ (r.small, 5); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = writeStream (c.write);
        StreamReader in (bytes);
        // A new record for each case, so the fallback is the member's initial value and nothing
        // carries over from the case before.
        Record r;
        zib::readFields (in.reader, table(), r, partA | partB);
        c.check (r);
    }
}

TEST (FieldTable, CopyFieldsCopiesOnlyTheGivenParts)
{
    Record to;
    // The flag is true in the source but belongs to partA, so it must stay false in the target.
    zib::copyFields (table(), changed(), to, partB);
    EXPECT_FALSE (to.flag);
    EXPECT_EQ (to.colour, Shade::blue);
    EXPECT_EQ (to.name, "kick");
    EXPECT_EQ (to.bytes[3], 7);
}

namespace
{
// A live object that records the order its setters run in.
struct Owner
{
    // Filled by the setters of appliedTable(), one entry for each call.
    std::vector<std::string> calls;
    bool flag = false;
    uint8_t small = 0;
    juce::Range<int> span;
};

constexpr uint32_t idFlag = 1, idSmall = 2, idStart = 3, idEnd = 4, idVersion = 5;

struct Applied
{
    bool flag = false;
    uint8_t small = 5;
    // Stored as two fields but applied as one range.
    int32_t start = 0, end = 0;
    uint8_t version = 1;
};

const zib::FieldTable<Applied, Owner>& appliedTable()
{
    using zib::field;
    using zib::Stored;
    using A = Applied;
    // An entry holds the field, its step and how it is applied. Lower steps run first, and entries
    // of the same step run in table order. The version is stored but marked as not applied, so it
    // needs no step.
    static const zib::FieldTable<A, Owner> fields {
        // Written first, applied last.
        { field<Stored::boolean, &A::flag> (idFlag, partA), 3,
          [] (Owner& o, const A& a) {
              o.flag = a.flag;
              o.calls.push_back ("flag");
          } },
        { field<Stored::uint8, &A::small> (idSmall, partB), 1,
          [] (Owner& o, const A& a) {
              o.small = a.small;
              o.calls.push_back ("small");
          } },
        { field<Stored::int32, &A::start> (idStart, partA), 1,
          [] (Owner& o, const A& a) {
              // Sets both ends at once, so the entry for the end has no setter and names this one
              // through AppliedWith. Two setters would leave the range half updated between them.
              o.span = { a.start, a.end };
              o.calls.push_back ("span");
          } },
        { field<Stored::int32, &A::end> (idEnd, partA), 1, zib::AppliedWith { idStart } },
        { field<Stored::uint8, &A::version> (idVersion, partA), zib::NotApplied {} },
    };
    return fields;
}
} // namespace

TEST (FieldTable, ApplyRunsTheSettersByStepThenTableOrderForTheGivenParts)
{
    Applied a;
    a.flag = true;
    a.small = 9;
    a.start = 2;
    a.end = 7;

    Owner every;
    zib::applyFields (appliedTable(), every, a, partA | partB);
    // The small number and the span share step 1 and keep their table order; the flag stands first
    // in the table but waits for step 3.
    EXPECT_EQ (every.calls, (std::vector<std::string> { "small", "span", "flag" }));
    EXPECT_TRUE (every.flag);
    EXPECT_EQ (every.small, 9);
    EXPECT_EQ (every.span, juce::Range<int> (2, 7));

    Owner onlyA;
    zib::applyFields (appliedTable(), onlyA, a, partA);
    EXPECT_EQ (onlyA.calls, (std::vector<std::string> { "span", "flag" }));
    // Still Owner's own initial 0, not the 9 of the record, because the setter for partB did not
    // run.
    EXPECT_EQ (onlyA.small, 0);

    // A stretch of steps: the walk stops before the last step and resumes after it.
    Owner firstStretch;
    // Steps 0 to 2 cover the two setters at step 1 and leave out the flag at step 3. The second
    // call starts at 3 on the same Owner, so the log grows by the flag alone and no setter runs
    // twice.
    zib::applyFields (appliedTable(), firstStretch, a, partA | partB, 0, 2);
    EXPECT_EQ (firstStretch.calls, (std::vector<std::string> { "small", "span" }));
    zib::applyFields (appliedTable(), firstStretch, a, partA | partB, 3);
    EXPECT_EQ (firstStretch.calls, (std::vector<std::string> { "small", "span", "flag" }));
}

TEST (FieldTable, AFieldWithoutAWayToApplyItIsCaught)
{
    // This table uses all three accepted ways: a setter, AppliedWith and NotApplied.
    EXPECT_TRUE (zib::everyFieldApplied (appliedTable()));

    using zib::field;
    using zib::Stored;
    using A = Applied;
    using Entry = zib::AppliedField<A, Owner>;
    // The setter can be empty because nothing is applied in this test; only its presence matters.
    const Entry flagEntry { field<Stored::boolean, &A::flag> (idFlag, partA), 0, [] (Owner&, const A&) {} };
    struct Case
    {
        const char* what;
        Entry second;
        bool applied;
    };
    // AppliedWith counts only if the named entry exists and shares the field's part. With the flag
    // in partA and the small number in partB, applying partB alone would skip the flag's setter
    // and leave the small number unapplied. The cast gives the null pointer the setter's type, so
    // that the entry is built as one with a setter that is missing.
    const std::vector<Case> cases {
        { "its own setter", { field<Stored::uint8, &A::small> (idSmall, partA), 0, [] (Owner&, const A&) {} }, true },
        { "taken along by an entry of its parts",
          { field<Stored::uint8, &A::small> (idSmall, partA), 0, zib::AppliedWith { idFlag } },
          true },
        { "never applied by design", { field<Stored::uint8, &A::small> (idSmall, partA), zib::NotApplied {} }, true },
        { "no setter", { field<Stored::uint8, &A::small> (idSmall, partA), 0, (Entry::Apply) nullptr }, false },
        { "taken along by an id the table lacks",
          { field<Stored::uint8, &A::small> (idSmall, partA), 0, zib::AppliedWith { 99 } },
          false },
        { "taken along by an entry of other parts",
          { field<Stored::uint8, &A::small> (idSmall, partB), 0, zib::AppliedWith { idFlag } },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The flag entry is in each table, so a case naming idFlag finds it, while id 99 matches
        // nothing.
        const std::vector<Entry> entries { flagEntry, c.second };
        EXPECT_EQ (zib::everyFieldApplied (entries), c.applied);
    }
}
