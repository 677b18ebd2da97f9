// The language: literals, operators and their precedence, comparisons with SET EXACT off, dates,
// names, aliases, assignment and the errors, each row an expression and the eval tool's line for it.
#include <gtest/gtest.h>

#include "runtime/expr/tests/fixture.h"

namespace quiln::expr::testing {
namespace {

TEST(Semantics, LiteralsAndNumberShapes) {
  Site s;
  check(s, {
      {"5", "N\t         5"},
      {"1.50", "N\t         1.50"},
      {"-1.5", "N\t        -1.5"},
      {"-1234567890", "N\t         -1234567890"},
      {"1.5 + 1", "N\t         2.5"},
      {"2 * 1.25", "N\t         2.50"},
      {"1.5 * 1.5", "N\t         2.25"},
      {"10 / 4", "N\t         2.50"},
      {"10 / 2", "N\t         5"},  // literals folded whole, as the runtime's compiler did
      {"7 % 3", "N\t         1"},
      {"VAL('10') / 2", "N\t         5.00"},  // at run time a quotient takes SET DECIMALS
      {"VAL('7') % 3", "N\t         1.00"},
      {"2 ** 3", "N\t         8.00"},
      {"2 ^ 3 ^ 2", "N\t        64.00"},
      {"-2 ^ 2", "N\t         4.00"},
      {"1 + 2 * 3", "N\t         7"},
      {"(1 + 2) * 3", "N\t         9"},
      {"1 - 2 - 3", "N\t        -4"},
      {"12345678901", "N\t 12345678901"},
      {"'abc'", "C\tabc"},
      {"[a'b]", "C\ta'b"},
      {"\"x\\y\"", "C\tx\\x5Cy"},
      {".T.", "L\tT"},
      {".n.", "L\tF"},
      {"NIL", "U\tNIL"},
      {"{1, 'a', {2}}", "A\t3"},
      {"{}", "A\t0"},
      {"(1, 2, 'last')", "C\tlast"},
  });
}

TEST(Semantics, DivisionByZeroGivesZeroButARemainderByZeroFails) {
  Site s;
  check(s, {{"1 / 0", "N\t         0"},
            {"5 % 0", "E\tZero divisor: %  Arguments: ( [ 1] = Type: N Val: 5 [ 2] = Type: N Val: 0 )"},
            {"MOD(5, 0)", "E\tZero divisor: %  Arguments: ( [ 1] = Type: N Val: 5 [ 2] = Type: N Val: 0 )"},
            {"TYPE('HEAD->GROSS / 0')", "C\tUE"}});
  // TYPE() leaves the program's handling of division as it found it.
  EXPECT_EQ(s.run("HEAD->GROSS / 0"), "N\t         0");
}

TEST(Semantics, TextOperators) {
  Site s;
  check(s, {
      {"'ab ' + 'cd'", "C\tab cd"},
      {"'ab  ' - 'cd '", "C\tabcd   "},
      {"'  ' - 'x'", "C\tx  "},
      {"'b' $ 'abc'", "L\tT"},
      {"'d' $ 'abc'", "L\tF"},
      {"'' $ 'abc'", "L\tF"},
      {"'abc' $ 'ab'", "L\tF"},
  });
}

TEST(Semantics, ComparisonsWithExactOff) {
  Site s;
  check(s, {
      {"'abc' = 'ab'", "L\tT"},
      {"'ab' = 'abc'", "L\tF"},
      {"'abc' = ''", "L\tT"},
      {"'abc' == 'ab'", "L\tF"},
      {"'ab' == 'ab'", "L\tT"},
      {"'ab ' == 'ab'", "L\tF"},
      {"'abc' != 'ab'", "L\tF"},
      {"'abc' <> 'abd'", "L\tT"},
      {"'abc' # 'ab'", "L\tF"},
      {"'abc' > 'ab'", "L\tF"},
      {"'abc' >= 'ab'", "L\tT"},
      {"'ab' < 'abc'", "L\tT"},
      {"'B' > 'A'", "L\tT"},
      {"CHR(200) > 'z'", "L\tT"},  // bytes compare unsigned: Thai sorts after ASCII
      {"1 < 2", "L\tT"},
      {"2.0 = 2", "L\tT"},
      {"CTOD('01/02/2024') < CTOD('02/01/2024')", "L\tF"},
      {".F. < .T.", "L\tT"},
      {"NIL == NIL", "L\tT"},
      {"NIL = 1", "L\tF"},
  });
  s.env.exact = true;
  check(s, {{"'abc' = 'ab'", "L\tF"}, {"'ab  ' = 'ab'", "L\tT"}});
}

TEST(Semantics, LogicalOperatorsAndPrecedence) {
  Site s;
  check(s, {
      {".T. .AND. .F.", "L\tF"},
      {".F. .OR. .T.", "L\tT"},
      {"!.T.", "L\tF"},
      {".NOT. 1 = 2", "L\tT"},  // .NOT. binds looser than the comparison
      {"!'a' $ 'xyz'", "L\tT"},
      {".T. .OR. .F. .AND. .F.", "L\tT"},  // .AND. before .OR.
      {"1 + 1 = 2 .AND. 'a' < 'b'", "L\tT"},
  });
}

TEST(Semantics, ShortCircuitAndIifEvaluateOnlyWhatIsNeeded) {
  Site s;
  // The right side would fail: an unknown function and an unknown variable.
  check(s, {
      {".F. .AND. NOSUCHFUNC()", "L\tF"},
      {".T. .OR. nosuchvar", "L\tT"},
      {"IIF(.T., 'yes', nosuchvar)", "C\tyes"},
      {"IF(1 > 2, NOSUCHFUNC(), 3)", "N\t         3"},
      {"IIF(.F., 1, )", "U\tNIL"},
  });
  // Side effects happen only on the branch taken.
  s.run("n := 0");
  s.run("IIF(n = 0, n := n + 1, n := n + 100)");
  EXPECT_EQ(s.run("n"), "N\t         1");
  s.run(".T. .OR. (n := 50) > 0");
  EXPECT_EQ(s.run("n"), "N\t         1");
}

TEST(Semantics, DateArithmetic) {
  Site s;
  check(s, {
      {"DATE()", "D\t20240315"},
      {"DATE() + 20", "D\t20240404"},
      {"20 + DATE()", "D\t20240404"},
      {"DATE() - 15", "D\t20240229"},
      {"DATE() - CTOD('01/01/2024')", "N\t        74"},
      {"CTOD('29/02/2023')", "D\t        "},
      {"CTOD('5/3/69')", "D\t20690305"},
      {"CTOD('5/3/70')", "D\t19700305"},
      {"DTOC(DATE())", "C\t15/03/2024"},
      {"DTOC(CTOD(''))", "C\t  /  /    "},
      {"EMPTY(CTOD(''))", "L\tT"},
      {"CTOD('') + 1", "D\t00000000"},  // day 1: before the calendar, yet not empty
      {"CTOD('31/12/9999') + 1", "D\t00000101"},  // year 10000 by its last four digits
      {"DATE() + VAL('9' + REPLICATE('9', 300))", "D\t48980603"},  // the last day number kept
  });
}

TEST(Semantics, AssignmentCreatesProgramWideVariables) {
  Site s;
  check(s, {
      {"nV := 10", "N\t        10"},
      {"nV += 5", "N\t        15"},
      {"nV -= 1", "N\t        14"},
      {"nV *= 2", "N\t        28"},
      {"nV /= 4", "N\t         7.00"},
      {"nv", "N\t         7.00"},  // names without regard to case
      {"M->NV", "N\t         7.00"},
      {"c := 'ab'", "C\tab"},
      {"c += 'cd'", "C\tabcd"},
      {"a := b := 3", "N\t         3"},
      {"b", "N\t         3"},
      {"i := 1", "N\t         1"},
      {"i++", "N\t         1"},
      {"i", "N\t         2"},
      {"++i", "N\t         3"},
      {"--i", "N\t         2"},
      {"d := DATE()", "D\t20240315"},
      {"++d", "D\t20240316"},
  });
  EXPECT_TRUE(s.env.has("NV"));
  EXPECT_DOUBLE_EQ(s.env.get("nV").number(), 7);
}

TEST(Semantics, ArraysAreSharedByReference) {
  Site s;
  check(s, {
      {"pSum := ARRAY(3)", "A\t3"},
      {"AFILL(pSum, 0)", "A\t3"},
      {"pSum[2] := 5", "N\t         5"},
      {"pSum[2] += 1.5", "N\t         6.5"},
      {"pSum[2]", "N\t         6.5"},
      {"q := pSum", "A\t3"},
      {"q[1] := 'x'", "C\tx"},
      {"pSum[1]", "C\tx"},
      {"m := {{1, 2}, {3, 4}}", "A\t2"},
      {"m[2][1]", "N\t         3"},
      {"m[2, 2]", "N\t         4"},
      {"pSum[4]", "E\tBound error: array access  Arguments: ( [ 1] = Type: A Val: { Array of 3 } [ 2] = Type: N Val: 4 )"},
      {"pSum[0] := 1", "E\tBound error: array assign  Arguments: ( [ 1] = Type: A Val: { Array of 3 } [ 2] = Type: N Val: 0 )"},
      {"'abc'[1]", "E\tArgument error: array access  Arguments: ( [ 1] = Type: C Val: abc [ 2] = Type: N Val: 1 )"},
  });
}

TEST(Semantics, NamesResolveToFieldsOfTheCurrentAreaFirst) {
  Site s;
  s.env.define("CODE", Value::str("variable"));
  s.env.define("TICKET", Value::str("variable"));
  check(s, {
      {"code", "C\tSAYR1               "},  // DocPrn is selected and has CODE
      {"M->code", "C\tvariable"},
      {"ticket", "C\tvariable"},  // DocPrn has no TICKET
      {"FIELD->code", "C\tSAYR1               "},
      {"FIELD->ticket", "E\tVariable does not exist: TICKET"},
      {"Head->TICKET", "C\t0000000042"},
      {"head->gross", "N\t   15250.500"},
      {"HEAD->DATE", "D\t20240301"},
      {"Head->(RECNO())", "N\t         1"},
      {"Head->(ticket)", "C\t0000000042"},  // inside alias->( ) Head is current
      {"ALIAS()", "C\tDOCPRN"},              // and is restored afterwards
      {"('HEAD')->cartype", "C\tA   "},
      {"1->done", "L\tT"},
      {"Nobody->x", "E\tAlias does not exist: NOBODY"},
      {"Head->nofield", "E\tVariable does not exist: NOFIELD"},
  });
  // Assigning a field of the current area writes the record, not a variable.
  check(s, {{"code := 'LINE1'", "C\tLINE1"}, {"FIELD->code", "C\tLINE1               "},
            {"M->code", "C\tvariable"}});
  check(s, {{"Head->GROSS := 99.5", "N\t        99.5"}, {"Head->GROSS", "N\t      99.500"},
            {"Head->GROSS := 'x'", "E\tData type error: GROSS  Arguments: ( [ 1] = Type: C Val: x )"}});
}

TEST(Semantics, FieldCachesFollowTheSelectedArea) {
  Site s;
  auto key = s.env.compile("code");
  EXPECT_EQ(key->eval().string(), "SAYR1               ");
  s.ws.select(s.ws.areaNumber("HEAD"));  // HEAD has no CODE: now the variable is meant
  s.env.define("code", Value::str("var"));
  EXPECT_EQ(key->eval().string(), "var");
  s.ws.select(s.ws.areaNumber("DOCPRN"));
  s.ws.table("DocPrn")->putField(1, Value::str("FONT1"));
  EXPECT_EQ(key->eval().string(), "FONT1               ");
  // Closing the area and opening another table in its place is seen too.
  s.ws.closeArea();
  s.ws.open(std::make_unique<FakeTable>("Other", std::vector<FieldInfo>{{"X", 'C', 1, 0}, {"CODE", 'N', 3, 0}}));
  s.ws.table("Other")->addRecord({Value::str("x"), Value::num(7)});
  EXPECT_EQ(showValue(key->eval()), "N\t  7");
}

TEST(Semantics, BoundVariablesReadAndWriteProgramMembers) {
  Site s;
  std::string cUser = "ADMIN";
  double nPage = 1;
  bool lExit = false;
  text::Date cDate = text::fromYmd(2024, 1, 2);
  Value pSum = Value::newArray(2);
  s.env.bindString("CUSER", &cUser);
  s.env.bindNumber("nPage", &nPage);
  s.env.bindLogical("lExit", &lExit);
  s.env.bindDate("dRun", &cDate);
  s.env.bindValue("pSum", &pSum);
  check(s, {
      {"TRIM(cuser) + '!'", "C\tADMIN!"},
      {"nPage := nPage + 1", "N\t         2"},
      {"lexit := .T.", "L\tT"},
      {"dRun + 1", "D\t20240103"},
      {"pSum[1] := 3", "N\t         3"},
      {"cUser := 5", "E\tArgument error: := CUSER  Arguments: ( [ 1] = Type: N Val: 5 )"},
  });
  EXPECT_EQ(nPage, 2);
  EXPECT_TRUE(lExit);
  EXPECT_EQ(pSum.items()[0].number(), 3);
  EXPECT_EQ(cUser, "ADMIN");
  // A screen that ends removes its variables; compiled expressions notice.
  auto e = s.env.compile("nPage");
  EXPECT_EQ(e->eval().number(), 2);
  s.env.remove("nPage");
  EXPECT_THROW(e->eval(), RuntimeError);
}

TEST(Semantics, ErrorsDescribeTheOperationAndArguments) {
  Site s;
  check(s, {
      {"1 + 'a'", "E\tArgument error: +  Arguments: ( [ 1] = Type: N Val: 1 [ 2] = Type: C Val: a )"},
      {"'a' - 1", "E\tArgument error: -  Arguments: ( [ 1] = Type: C Val: a [ 2] = Type: N Val: 1 )"},
      {"'a' * 2", "E\tArgument error: *  Arguments: ( [ 1] = Type: C Val: a [ 2] = Type: N Val: 2 )"},
      {"DATE() + DATE()", "D\t87600705"},
      {"1 = 'a'", "E\tArgument error: =  Arguments: ( [ 1] = Type: N Val: 1 [ 2] = Type: C Val: a )"},
      {"1 $ 'a'", "E\tArgument error: $  Arguments: ( [ 1] = Type: N Val: 1 [ 2] = Type: C Val: a )"},
      {"-'a'", "E\tArgument error: -  Arguments: ( [ 1] = Type: C Val: a )"},
      {"!1", "E\tArgument error: .NOT.  Arguments: ( [ 1] = Type: N Val: 1 )"},
      {"VAL('1') .AND. EMPTY('')", "E\tArgument error: conditional  Arguments: ( [ 1] = Type: N Val: 1 )"},
      {"nosuchvar", "E\tVariable does not exist: NOSUCHVAR"},
      {"NoSuchFunc(1)", "E\tUndefined function: NOSUCHFUNC"},
      {"SUBSTR(1, 2)", "E\tArgument error: SUBSTR  Arguments: ( [ 1] = Type: N Val: 1 [ 2] = Type: N Val: 2 )"},
      {"1 +", "E\tSyntax error: &  Arguments: ( [ 1] = Type: C Val: 1 + [ 2] = Type: C Val: unexpected end of expression at 4 )"},
  });
  try {
    s.env.evaluate("1 + 'a'");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.genCode(), GenCode::Arg);
    EXPECT_EQ(e.subCode(), 1081);
    EXPECT_EQ(e.subsystem(), "BASE");
    EXPECT_EQ(e.operation(), "+");
    EXPECT_EQ(e.headline(), "Error BASE/1081  Argument error: +");
    ASSERT_EQ(e.args().size(), 2u);
  }
}

TEST(Semantics, MalformedTextEndsInASyntaxError) {
  Site s;
  for (const char* text : {"", "(", ")", "'unclosed", "[unclosed", "1 2", "a :=", "1 := 2", "f(", "{1,", "{|x| x",
                           "&macro", "a->", "a[1", "..T.", "\x80\x81", "5++", "x @ y", "IIF(.T.)"}) {
    try {
      s.env.compile(text);
      ADD_FAILURE() << "compiled: " << text;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.genCode(), GenCode::Syntax) << text;
    }
  }
}

TEST(Semantics, DeepOrLongInputIsRefusedNotOverflowed) {
  Site s;
  std::string deep(5000, '(');
  deep += "1" + std::string(5000, ')');
  std::string chain = "1";
  for (int i = 0; i < 20000; ++i) chain += "+1";
  std::string unary(20000, '-');
  unary += "1";
  std::string nots(20000, '!');
  nots += ".T.";
  for (const auto& text : {deep, chain, unary, nots}) {
    try {
      s.env.compile(text);
      ADD_FAILURE() << "compiled a text of " << text.size();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.genCode(), GenCode::Complexity);
    }
  }
  // Moderate nesting still works.
  std::string ok(50, '(');
  ok += "1" + std::string(50, ')');
  EXPECT_EQ(s.run(ok), "N\t         1");
  EXPECT_EQ(s.run("99999999999999999999999"), "N\t100000000000000000000000");
  EXPECT_EQ(s.run("1" + std::string(400, '0')).substr(0, 3), "E\tS");
  // TYPE() of a text that evaluates itself stops at the nesting limit.
  s.env.define("cSelf", Value::str("TYPE(cSelf)"));
  EXPECT_EQ(s.run("TYPE(cSelf)").substr(0, 2), "C\t");
}

TEST(Semantics, AStringLiteralBeyondTheStringCapIsRefusedWhenCompiled) {
  Site s;
  const std::string atCap = "'" + std::string(kMaxStringLength, 'x') + "'";
  EXPECT_EQ(s.run("LEN(" + atCap + ")"), "N\t  16777216");
  for (const char* quotes : {"''", "\"\"", "[]"}) {
    const std::string over = quotes[0] + std::string(kMaxStringLength + 1, 'x') + quotes[1];
    try {
      s.env.compile("LEN(" + over + ")");
      ADD_FAILURE() << "compiled a literal of " << over.size() - 2 << " bytes in " << quotes;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.shortText(), "String overflow: string literal");
    }
  }
}

}  // namespace
}  // namespace quiln::expr::testing
