// The standard form functions of the common script, as field scripts call
// them: each case publishes an event, runs one call and reads back what the
// form events read (rc, value, change) and the alerts it raised.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ScriptProxies.h"
#include "support-proxy/conv.h"

using namespace scripttest;

namespace {

// Eval can hand back a null pointer, so it is tested before Text reads it; the literal <no script>
// then fails the comparison in the test with a readable message.
std::wstring RunText(JSService* js, const std::wstring& source) {
  auto value = Eval(js, source);
  return value ? Text(value.get()) : L"<no script>";
}

// A test gets a fresh context in which the common script has already run, so its calls find the AF
// functions, util, color and app as globals. What one Run call declares stays there for the next
// one in the same test.
class FormFunctions : public ::testing::Test {
 protected:
  // A fatal assertion here returns early; googletest then skips the test body but still calls
  // TearDown.
  void SetUp() override {
    js_ = Js();
    ASSERT_TRUE(js_);
    context_ = NewContext();
    ASSERT_TRUE(context_);
    // The lock is taken before the context is entered. Both guards live on the heap because they
    // must outlast SetUp and cover the whole test body.
    lock_ = std::make_unique<LockScope>(js_.get());
    scope_ = std::make_unique<ContextScope>(context_.get());
    // A file that cannot be opened raises nothing here: the text just stays empty, which the check
    // below turns into a failure.
    std::ifstream in(ORLO_STAGED_COMMON_JS);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    JSScript* script = nullptr;
    // A text that does not compile also answers 0 and leaves the script null, so the code and the
    // pointer are both checked.
    ASSERT_EQ(js_->CompileScript(conv::a2w(text.str()).c_str(), &script), 0);
    ASSERT_NE(script, nullptr);
    // The temporary owner lives to the end of this statement, which keeps the script alive through
    // Run and lets it go right after.
    ASSERT_EQ(Own(script)->Run(nullptr), 0);
    // Alerts are recorded instead of shown.
    Run(L"var alerts = []; app.alert = function (m) { alerts.push(String(m)); return 1; };");
  }
  // Leaves the context before giving up the lock, the reverse of SetUp. Resetting a guard that
  // SetUp never reached does nothing.
  void TearDown() override {
    scope_.reset();
    lock_.reset();
  }

  std::wstring Run(const std::wstring& source) { return RunText(js_.get(), source); }

  // Members are destroyed from the last to the first, so the engine and the context outlive the
  // two guards built on their raw pointers.
  Ptr<JSService> js_;
  Ptr<JSContext> context_;
  std::unique_ptr<LockScope> lock_;
  std::unique_ptr<ContextScope> scope_;
};

// One row of the table: the event to publish, the call to make on it and the state expected
// afterwards.
struct Case {
  // Pasted unescaped into the script, so the quotes inside it are JavaScript's own.
  const wchar_t* call;
  // Quoted before use. Its length also becomes selStart and selEnd, which puts the caret at the
  // end of the text.
  const wchar_t* value;
  // The text being typed at the caret; empty in the rows that format, validate or commit.
  const wchar_t* change;
  // False while a key is being typed, true once the whole value is to be accepted.
  bool willCommit;
  // rc|value|change|number of alerts
  const wchar_t* expected;
};

// A JavaScript string literal of a text.
std::wstring Quoted(const std::wstring& s) {
  // Escapes the quote and the backslash and nothing else, so a"b becomes "a\"b". A raw line break
  // would end the JavaScript literal, so the texts must not hold one.
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c == L'"' || c == L'\\') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// The rows share one context, and each starts by replacing alerts and event, so no row sees the
// result of another. In these rows a refusal while typing sets rc to false silently, whereas a
// refusal at commit also raises one alert.
TEST_F(FormFunctions, TableOfCalls) {
  // To read a row, take AFPercent_Format(2,0) on 0.125: scaled by 100 it is 12.5, with two
  // decimals 12.50%, rc stays true, change is empty and no alert is raised. In the number formats
  // the first argument is the count of decimals and the second picks the separators, so 1234.5 is
  // 1,234.50 under 0 and 1.234,50 under 2. A count of -3 acts like 0 and turns 1.5 into 2, and a
  // count of 1000 is cut to far fewer digits.
  const Case cases[] = {
      // Number formats: separators, negatives, currency.
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"1234.5", L"", true, L"true|1,234.50||0"},
      {L"AFNumber_Format(2,1,0,0,\"\",true)", L"1234.5", L"", true, L"true|1234.50||0"},
      {L"AFNumber_Format(2,2,0,0,\"\",true)", L"1234.5", L"", true, L"true|1.234,50||0"},
      {L"AFNumber_Format(2,3,0,0,\"\",true)", L"1234.5", L"", true, L"true|1234,50||0"},
      {L"AFNumber_Format(2,4,0,0,\"\",true)", L"1234.5", L"", true, L"true|1'234.50||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"1234567.891", L"", true, L"true|1,234,567.89||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"-5", L"", true, L"true|-5.00||0"},
      {L"AFNumber_Format(2,0,1,0,\"\",true)", L"-5", L"", true, L"true|5.00||0"},
      {L"AFNumber_Format(2,0,2,0,\"\",true)", L"-5", L"", true, L"true|(5.00)||0"},
      {L"AFNumber_Format(2,0,3,0,\"\",true)", L"-5", L"", true, L"true|(5.00)||0"},
      {L"AFNumber_Format(2,0,0,0,\"$\",true)", L"-5", L"", true, L"true|-$5.00||0"},
      {L"AFNumber_Format(2,2,0,0,\" EUR\",false)", L"1234.5", L"", true, L"true|1.234,50 EUR||0"},
      {L"AFNumber_Format(0,0,0,0,\"\",true)", L"2.5", L"", true, L"true|3||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"1,5", L"", true, L"true|1.50||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"", L"", true, L"true|||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"abc", L"", true, L"true|abc||0"},
      // Hostile numbers and decimals stay bounded.
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"NaN", L"", true, L"true|NaN||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"Infinity", L"", true, L"true|Infinity||0"},
      {L"AFNumber_Format(2,0,2,0,\"\",true)", L"-Infinity", L"", true, L"true|-Infinity||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"-1e308", L"", true, L"true|-1e+308||0"},
      {L"AFPercent_Format(2,0)", L"NaN", L"", true, L"true|NaN||0"},
      {L"AFNumber_Format(2,0,0,0,\"\",true)", L"1e308", L"", true, L"true|1e+308||0"},
      {L"AFNumber_Format(1000,0,0,0,\"\",true)", L"1.5", L"", true, L"true|1.50000000000000000000||0"},
      {L"AFNumber_Format(-3,0,0,0,\"\",true)", L"1.5", L"", true, L"true|2||0"},
      {L"AFPercent_Format(2,0)", L"0.125", L"", true, L"true|12.50%||0"},
      {L"AFPercent_Format(0,0)", L"12.5", L"", true, L"true|1,250%||0"},
      // A value that overflows once scaled is left as it was.
      {L"AFPercent_Format(2,0)", L"1e307", L"", true, L"true|1e307||0"},
      {L"AFPercent_Format(2,0)", L"-1e307", L"", true, L"true|-1e307||0"},
      // Number keystrokes: while typing, then at commit.
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"12", L"a", false, L"false|12|a|0"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"", L"-", false, L"true||-|0"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"1.2", L".", false, L"false|1.2|.|0"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"1.2.3", L"", true, L"false|1.2.3||1"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"-12.5", L"", true, L"true|-12.5||0"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"-", L"", true, L"false|-||1"},
      {L"AFNumber_Keystroke(2,2,0,0,\"\",true)", L"12", L",", false, L"true|12|,|0"},
      {L"AFNumber_Keystroke(2,0,0,0,\"\",true)", L"", L"", true, L"true|||0"},
      {L"AFPercent_Keystroke(2,0)", L"1", L"x", false, L"false|1|x|0"},
      // Dates and times.
      {L"AFDate_FormatEx(\"dd.mm.yyyy\")", L"07.03.2014", L"", true, L"true|07.03.2014||0"},
      {L"AFDate_KeystrokeEx(\"dd.mm.yyyy\")", L"07.03.2014", L"", true, L"true|07.03.2014||0"},
      {L"AFDate_KeystrokeEx(\"dd.mm.yyyy\")", L"31.02.2014", L"", true, L"false|31.02.2014||1"},
      {L"AFDate_KeystrokeEx(\"dd.mm.yyyy\")", L"31.02.20", L"1", false, L"true|31.02.20|1|0"},
      {L"AFDate_KeystrokeEx(\"dd.mm.yyyy\")", L"29.02.2016", L"", true, L"true|29.02.2016||0"},
      {L"AFDate_FormatEx(\"mmmm d, yyyy\")", L"March 7, 2014", L"", true, L"true|March 7, 2014||0"},
      {L"AFDate_FormatEx(\"yyyy-mm-dd\")", L"2014-3-7", L"", true, L"true|2014-03-07||0"},
      {L"AFDate_Format(2)", L"3/7/14", L"", true, L"true|03/07/14||0"},
      // Two-digit years where four are asked for, and four where two are.
      {L"AFDate_FormatEx(\"mm/dd/yyyy\")", L"3/7/14", L"", true, L"true|03/07/2014||0"},
      {L"AFDate_FormatEx(\"dd.mm.yyyy\")", L"7.3.99", L"", true, L"true|07.03.1999||0"},
      {L"AFDate_FormatEx(\"mm/dd/yy\")", L"3/7/2014", L"", true, L"true|03/07/14||0"},
      {L"AFDate_KeystrokeEx(\"mm/dd/yy\")", L"2/29/2015", L"", true, L"false|2/29/2015||1"},
      {L"AFDate_FormatEx(\"yymmdd\")", L"140307", L"", true, L"true|140307||0"},
      {L"AFDate_FormatEx(\"yyyy\")", L"214", L"", true, L"true|0214||0"},
      {L"AFDate_Keystroke(2)", L"13/7/14", L"", true, L"false|13/7/14||1"},
      {L"AFTime_Format(1)", L"14:05", L"", true, L"true|2:05 pm||0"},
      {L"AFTime_FormatEx(\"h:MM tt\")", L"2:05 pm", L"", true, L"true|2:05 pm||0"},
      {L"AFTime_Format(0)", L"2:05 pm", L"", true, L"true|2:05 pm||0"},
      {L"AFTime_Keystroke(0)", L"25:00", L"", true, L"false|25:00||1"},
      {L"AFTime_KeystrokeEx(\"HH:MM:ss\")", L"23:59:59", L"", true, L"true|23:59:59||0"},
      // Special formats and masks.
      {L"AFSpecial_Format(0)", L"12345", L"", true, L"true|12345||0"},
      {L"AFSpecial_Format(1)", L"123456789", L"", true, L"true|12345-6789||0"},
      {L"AFSpecial_Format(2)", L"2125551234", L"", true, L"true|(212) 555-1234||0"},
      {L"AFSpecial_Format(2)", L"5551234", L"", true, L"true|555-1234||0"},
      {L"AFSpecial_Format(3)", L"123456789", L"", true, L"true|123-45-6789||0"},
      {L"AFSpecial_Keystroke(0)", L"123", L"x", false, L"false|123|x|0"},
      {L"AFSpecial_Keystroke(0)", L"1234", L"", true, L"false|1234||1"},
      {L"AFSpecial_Keystroke(1)", L"12345-678", L"9", false, L"true|12345-678|9|0"},
      {L"AFSpecial_Keystroke(3)", L"123-45-6789", L"", true, L"true|123-45-6789||0"},
      {L"AFSpecial_Keystroke(2)", L"555-1234", L"", true, L"true|555-1234||0"},
      {L"AFSpecial_KeystrokeEx(\"AA-999\")", L"AB-12", L"3", false, L"true|AB-12|3|0"},
      {L"AFSpecial_KeystrokeEx(\"AA-999\")", L"A1", L"", true, L"false|A1||1"},
      // Ranges.
      {L"AFRange_Validate(true,0,true,100)", L"101", L"", true, L"false|101||1"},
      {L"AFRange_Validate(true,0,true,100)", L"100", L"", true, L"true|100||0"},
      {L"AFRange_Validate(true,0,false,0)", L"-1", L"", true, L"false|-1||1"},
      {L"AFRange_Validate(false,0,true,10)", L"", L"", true, L"true|||0"},
  };
  for (const Case& c : cases) {
    // For the value 31.02.20 and the change 1, both selStart and selEnd are 8, so the new
    // character would land behind the last one. The call comes after the event is in place, and
    // the joined array comes last because a script's value is that of its last expression.
    const std::wstring source = L"alerts = []; event = {value: " + Quoted(c.value) + L", change: " +
                                Quoted(c.change) + L", willCommit: " + (c.willCommit ? L"true" : L"false") +
                                L", selStart: " + std::to_wstring(std::wcslen(c.value)) + L", selEnd: " +
                                std::to_wstring(std::wcslen(c.value)) +
                                L", rc: true, target: {name: 'f', textColor: color.black}};" + c.call +
                                L"; [event.rc, event.value, event.change, alerts.length].join('|')";
    // A mismatch does not stop the loop, so one run reports all the failing rows, and the message
    // names the call and the value since the rows share this line.
    EXPECT_EQ(Run(source), c.expected) << c.call << " on \"" << conv::w2a(c.value) << "\"";
  }
}

// Negative style 1 drops the minus sign and shows the number in red. Formatting a positive value
// afterwards must take the red away again, or a corrected field would stay red.
TEST_F(FormFunctions, NegativeRedSetsAndClearsTheTextColour) {
  // The colour after -5 is kept in a variable because the second call changes textColor on the
  // same target.
  Run(L"event = {value: '-5', rc: true, target: {name: 'f', textColor: color.black}};"
      L"AFNumber_Format(2,0,1,0,'',true); var first = event.target.textColor;"
      L"event.value = '5'; AFNumber_Format(2,0,1,0,'',true);");
  // The variables of the previous script are still there, as both scripts run in the same context.
  EXPECT_EQ(Run(L"color.equal(first, color.red) + '|' + color.equal(event.target.textColor, color.black)"),
            L"true|true");
}

TEST_F(FormFunctions, MergeChangeReplacesTheSelection) {
  // Positions 2 to 4 cover cd, so ab and ef are kept and XY goes between them.
  EXPECT_EQ(Run(L"AFMergeChange({value: 'abcdef', change: 'XY', selStart: 2, selEnd: 4, willCommit: false})"),
            L"abXYef");
  // The start lies past the three characters and the end before them. Both must be brought into
  // range, which makes this a plain append.
  EXPECT_EQ(Run(L"AFMergeChange({value: 'abc', change: 'XY', selStart: 9, selEnd: -3, willCommit: false})"),
            L"abcXY");
  // At commit the change is ignored, even though the selection covers the whole text.
  EXPECT_EQ(Run(L"AFMergeChange({value: 'abc', change: 'XY', selStart: 0, selEnd: 3, willCommit: true})"), L"abc");
}

TEST_F(FormFunctions, MakeNumberAndParseDate) {
  // Joining prints null as an empty string, so the four unusable inputs at the end show up as
  // nothing between the bars. The comma in 1,5 is read as a decimal point and the blanks around it
  // are dropped.
  EXPECT_EQ(Run(L"[AFMakeNumber('12'), AFMakeNumber(' 1,5 '), AFMakeNumber('1e3'), AFMakeNumber('abc'),"
                L" AFMakeNumber(''), AFMakeNumber(Infinity), AFMakeNumber({})].join('|')"),
            L"12|1.5|1000||||");
  // JavaScript counts months from 0, so March is 2 and needs the added 1.
  EXPECT_EQ(Run(L"var d = AFParseDateEx('07.03.2014', 'dd.mm.yyyy');"
                L"[d.getFullYear(), d.getMonth() + 1, d.getDate()].join('-')"),
            L"2014-3-7");
  // Four nulls join to three bars. The cases are a day that February lacks, which must not roll
  // over into March, a missing year, text left over behind the date, and a null input.
  EXPECT_EQ(Run(L"[AFParseDateEx('31.02.2014', 'dd.mm.yyyy'), AFParseDateEx('7.3', 'dd.mm.yyyy'),"
                L" AFParseDateEx('07.03.2014x', 'dd.mm.yyyy'), AFParseDateEx(null, 'dd')].join('|')"),
            L"|||");
}

TEST_F(FormFunctions, Util) {
  // %d cuts 42.9 to 42, and %5.2f pads 3.14 to five characters. After the comma flag, 0 gives
  // 1,234 grouping and 2 gives 1.234 with a decimal comma. In %05d the sign counts towards the
  // width, so -42 becomes -0042. %% uses up no argument, which keeps abcdef for the last format.
  EXPECT_EQ(Run(L"util.printf('%d|%5.2f|%,0.2f|%,2.2f|%s|%x|%+d|%05d|%%|%.3s', 42.9, 3.14159, 1234567.891,"
                L" 1234.5, 'abc', 255, 7, -42, 'abcdef')"),
            L"42| 3.14|1,234,567.89|1.234,50|abc|ff|+7|-0042|%|abc");
  // Case matters in the pattern: mm is the month and MM the minutes.
  EXPECT_EQ(Run(L"util.printd('yyyy-mm-dd HH:MM:ss ddd mmm', new Date(2014, 2, 7, 9, 5, 3))"),
            L"2014-03-07 09:05:03 Fri Mar");
  // Half past midnight is hour 0, which the twelve-hour form must write as 12.
  EXPECT_EQ(Run(L"util.printd('h:MM tt, mmmm d, yy', new Date(2014, 11, 25, 0, 30))"), L"12:30 am, December 25, 14");
  // A number in place of a pattern picks a fixed layout.
  EXPECT_EQ(Run(L"util.printd(0, new Date(2014, 2, 7, 9, 5, 3))"), L"D:20140307090503");
  // An invalid date and a text that is no date both give an empty string, so just the bar is left.
  EXPECT_EQ(Run(L"util.printd('yyyy', new Date(NaN)) + '|' + util.printd('yyyy', 'not a date')"), L"|");
  // Years before the common era keep their sign in front of the padding.
  EXPECT_EQ(Run(L"var early = new Date(2000, 0, 1); early.setFullYear(-1);"
                L" util.printd('yyyy|yy', early) + '|' + util.printd('yyyy', new Date(8.64e15))"),
            L"-0001|99|275760");
  // A text that does not match the pattern gives null and not an invalid date.
  EXPECT_EQ(Run(L"var d = util.scand('yyyy/mm/dd', '2014/03/07'); d.getDate() + '|' + util.scand('yyyy', 'x')"),
            L"7|null");
  // A 9 takes the next digit and skips what is in between, which drops the dots. In the second
  // mask > raises a and b, X takes the 1, and < lowers the rest that * copies. The third mask
  // reaches the script as \9\9 99, where the escaped nines are literal.
  EXPECT_EQ(Run(L"util.printx('(999) 999-9999', '212.555.1234') + '|' + util.printx('>AA<X*', 'ab1cDEF') +"
                L" '|' + util.printx('\\\\9\\\\9 99', '12')"),
            L"(212) 555-1234|AB1cdef|99 12");
}

TEST_F(FormFunctions, ColoursAndApp) {
  // Colours of different spaces are compared by what they show: full grey equals RGB white, and
  // CMYK with just the last part set equals black.
  EXPECT_EQ(Run(L"[color.red.join(','), color.equal(['G', 1], ['RGB', 1, 1, 1]),"
                L" color.equal(['CMYK', 0, 0, 0, 1], color.black), color.equal(color.red, color.blue),"
                L" color.equal(color.transparent, ['T'])].join('|')"),
            L"RGB,1,0,0|true|true|false|true");
  EXPECT_EQ(Run(L"[typeof app.viewerVersion, app.viewerType, app.platform].join('|')"), L"number|Reader|UNIX");
}

// Hostile arguments end quickly with bounded results.
TEST_F(FormFunctions, BadInputStaysBounded) {
  // Builds a call with 1000 conversions and 1000 arguments.
  std::wstring many = L"util.printf('";
  for (int i = 0; i < 1000; ++i) many += L"%d,";
  many += L"'";
  for (int i = 0; i < 1000; ++i) many += L", " + std::to_wstring(i);
  many += L").length";
  // The numbers 0 to 999 take 10 + 180 + 2700 = 2890 digits, and 1000 commas make it 3890.
  EXPECT_EQ(Run(many), std::to_wstring(3890));
  // The huge width must not be allocated; the output stops at 1024 characters.
  EXPECT_EQ(Run(L"util.printf('%999999999d', 1).length"), L"1024");
  // Each of the four letters becomes four, so the pattern is sixteen y, read as four years of four
  // digits.
  EXPECT_EQ(Run(L"util.printd('yyyy'.replace(/y/g, 'yyyy'), new Date(2014, 0, 1)).length"), L"16");
  // Joining 5000 empty slots gives 4999 nines, a number beyond the range of a double. The value
  // must come back at the same length.
  EXPECT_EQ(Run(L"event = {value: new Array(5000).join('9'), rc: true, target: {}};"
                L" AFNumber_Format(2,0,0,0,'',true); event.value.length"),
            L"4999");
  // Nothing here sets up fields named a and b, and the sum over them is still 0 and not an error.
  EXPECT_EQ(Run(L"AFSimple_Calculate('SUM', 'a,b'); event.value"), L"0");
}

}  // namespace
