// The standard library through expressions: each row an expression and the eval tool's line.
#include <gtest/gtest.h>

#include <string>

#include "runtime/expr/system_functions.h"
#include "runtime/expr/tests/fixture.h"

namespace quiln::expr::testing {
namespace {

TEST(Library, StrAndTransformUseTheValuesShape) {
  Site s;
  check(s, {
      {"STR(5)", "C\t         5"},
      {"STR(-5)", "C\t        -5"},
      {"STR(1.5)", "C\t         1.5"},
      {"STR(1.5 + 1)", "C\t         2.5"},
      {"STR(10 / 4)", "C\t         2.50"},
      {"STR(HEAD->GROSS)", "C\t   15250.500"},  // a field: its own N(12,3)
      {"STR(VAL('12.5'))", "C\t12.5"},
      {"STR(VAL('7'))", "C\t7"},
      {"STR(MONTH(DATE()))", "C\t  3"},
      {"STR(YEAR(DATE()))", "C\t 2024"},
      {"STR(RECNO())", "C\t         1"},
      {"STR(3.14159, 6, 2)", "C\t  3.14"},
      {"STR(1234567, 5)", "C\t*****"},
      {"STR(2.5, 3)", "C\t  3"},
      {"STR(ROUND(2.675, 2))", "C\t         2.68"},
      {"STRZERO(42, 6)", "C\t000042"},
      {"STRZERO(-5, 5)", "C\t-0005"},
      {"TRANSFORM(HEAD->GROSS, ' 999,999.999')", "C\t  15,250.500"},
      {"TRANSFORM(0, '@Z 999')", "C\t   "},
      {"TRANSFORM('abc', '@!')", "C\tABC"},
      {"TRANSFORM('1234', '@R 99-99')", "C\t12-34"},
      {"TRANSFORM(DATE(), '@D')", "C\t15/03/2024"},
      {"TRANSFORM(.T., 'Y')", "C\tY"},
      {"TRANSFORM(NIL, '9')", "E\tArgument error: TRANSFORM  Arguments: ( [ 1] = Type: U [ 2] = Type: C Val: 9 )"},
      {"STR('5')", "E\tArgument error: STR  Arguments: ( [ 1] = Type: C Val: 5 )"},
  });
}

TEST(Library, TextFunctions) {
  Site s;
  check(s, {
      {"LEN('abc')", "N\t         3"},
      {"LEN({1, 2})", "N\t         2"},
      {"SUBSTR('abcdef', 2, 3)", "C\tbcd"},
      {"SUBSTR('abcdef', 4)", "C\tdef"},
      {"SUBSTR('abcdef', -2)", "C\tef"},
      {"SUBSTR('abcdef', 0, 2)", "C\tab"},
      {"SUBSTR('abc', 9)", "C\t"},
      {"SUBSTR('abc', 2, -1)", "C\t"},
      {"LEFT('abc', 2) + RIGHT('abc', 2)", "C\tabbc"},
      {"LEFT('abc', 10)", "C\tabc"},
      {"UPPER('aZ1' + CHR(225))", "C\tAZ1\\xE1"},  // bytes above 127 untouched
      {"LOWER('AbC')", "C\tabc"},
      {"'[' + TRIM('  a  ') + ']'", "C\t[  a]"},
      {"'[' + LTRIM('  a  ') + ']'", "C\t[a  ]"},
      {"'[' + ALLTRIM('  a  ') + ']'", "C\t[a]"},
      {"SPACE(3) + 'x'", "C\t   x"},
      {"REPLICATE('ab', 3)", "C\tababab"},
      {"PADL('ab', 5, '*')", "C\t***ab"},
      {"PADR('ab', 5)", "C\tab   "},
      {"PADC('ab', 6, '-')", "C\t--ab--"},
      {"PADL('abcdef', 3)", "C\tabc"},
      {"PADL(42, 5)", "C\t   42"},
      {"AT('b', 'abcb')", "N\t         2"},
      {"RAT('b', 'abcb')", "N\t         4"},
      {"AT('', 'abc')", "N\t         0"},
      {"STUFF('abcdef', 2, 3, 'XY')", "C\taXYef"},
      {"STRTRAN('a-b-c', '-')", "C\tabc"},
      {"STRTRAN('a-b-c', '-', '+', 2)", "C\ta-b+c"},
      {"STRTRAN('a-b-c', '-', '+', 1, 1)", "C\ta+b-c"},
      {"ASC(CHR(161))", "N\t       161"},
      {"CHR(65) + CHR(321)", "C\tAA"},
      {"ISALPHA('a1') .AND. ISDIGIT('1a') .AND. ISUPPER('Ab') .AND. ISLOWER('aB')", "L\tT"},
      {"ISALPHA(CHR(161))", "L\tF"},
      {"EMPTY('  ') .AND. EMPTY(0) .AND. EMPTY(.F.) .AND. EMPTY(NIL) .AND. EMPTY({})", "L\tT"},
      {"EMPTY('a')", "L\tF"},
      {"REPLICATE('x', 100000000)", "E\tString overflow: REPLICATE  Arguments: ( [ 1] = Type: C Val: x [ 2] = Type: N Val: 100000000 )"},
  });
}

TEST(Library, NumbersDatesAndTypes) {
  Site s;
  check(s, {
      {"INT(-7.9)", "N\t        -7"},
      {"ROUND(1.005, 2)", "N\t         1.01"},
      {"ROUND(1250, -2)", "N\t      1300"},
      {"ABS(-2.5)", "N\t         2.5"},
      {"MOD(-1, 3)", "N\t         2.00"},
      {"VAL('-1') % 3", "N\t        -1.00"},
      {"MAX(1, 2.5)", "N\t         2.5"},
      {"MIN(DATE(), DATE() - 1)", "D\t20240314"},
      {"SQRT(16)", "N\t         4.00"},
      {"VAL('  -12.50abc')", "N\t  -12.50000"},
      {"VAL('x')", "N\t0"},
      {"TIME()", "C\t13:45:30"},
      {"SECONDS()", "N\t     49530.25"},
      {"DTOS(DATE())", "C\t20240315"},
      {"DTOS(CTOD(''))", "C\t        "},
      {"STOD('20240229')", "D\t20240229"},
      {"STOD('20230229')", "D\t        "},
      {"DAY(DATE()) + MONTH(DATE()) + YEAR(DATE())", "N\t      2042"},
      {"DOW(DATE())", "N\t  6"},
      {"CDOW(DATE()) + ' ' + CMONTH(DATE())", "C\tFriday March"},
      {"VALTYPE(1) + VALTYPE('') + VALTYPE(DATE()) + VALTYPE(.T.) + VALTYPE(NIL) + VALTYPE({})", "C\tNCDLUA"},
      {"TYPE('HEAD->GROSS')", "C\tN"},
      {"TYPE('nosuchvar')", "C\tU"},
      {"TYPE('1 +')", "C\tUE"},
      {"TYPE('NOSUCHFUNC()')", "C\tU"},
      {"DTOC(DATE()) == DTOC(CTOD(DTOC(DATE())))", "L\tT"},
      {"YEAR('x')", "E\tArgument error: YEAR  Arguments: ( [ 1] = Type: C Val: x )"},
  });
}

TEST(Library, StandardNamesMayBeAbbreviatedToFourLetters) {
  Site s;
  check(s, {
      {"SUBS('abcdef', 2, 2)", "C\tbc"},
      {"TRAN(5, '999')", "C\t  5"},
      {"REPL('-', 3)", "C\t---"},
      {"DTOS(DATE())", "C\t20240315"},
      {"ALLT('  x ')", "E\tUndefined function: ALLT"},  // ALLTRIM is not one of the abbreviable
  });
}

TEST(Library, Arrays) {
  Site s;
  check(s, {
      {"a := {3, 1, 2}", "A\t3"},
      {"AADD(a, 0)", "N\t         0"},
      {"ALEN(a)", "N\t         4"},
      {"ASORT(a)[1]", "N\t         0"},
      {"a[4]", "N\t         3"},
      {"ASCAN(a, 2)", "N\t         3"},
      {"ASCAN({'abc', 'x'}, 'ab')", "N\t         1"},  // = with SET EXACT off
      {"ASCAN(a, 9)", "N\t         0"},
      {"ATAIL(a)", "N\t         3"},
      {"ADEL(a, 1)[4]", "U\tNIL"},
      {"a[1]", "N\t         1"},
      {"AINS(a, 1)[1]", "U\tNIL"},
      {"a[2]", "N\t         1"},
      {"ALEN(ASIZE(a, 2))", "N\t         2"},
      {"b := ARRAY(2, 3)", "A\t2"},
      {"LEN(b[2])", "N\t         3"},
      {"c := ACLONE(b)", "A\t2"},
      {"c[1][1] := 'x'", "C\tx"},
      {"VALTYPE(b[1][1])", "C\tU"},
      {"ACOPY({7, 8, 9}, b[1], 2, 2)[1]", "N\t         8"},
      {"ARRAY(10000000)", "E\tBound error: array dimension  Arguments: ( [ 1] = Type: N Val: 10000000 )"},
      {"ARRAY(1000, 1000, 1000)",  // each dimension allowed, a thousand million elements not
       "E\tBound error: ARRAY  Arguments: ( [ 1] = Type: N Val: 1000 [ 2] = Type: N Val: 1000 [ 3] = Type: N Val: 1000 )"},
      {"LEN(ARRAY(1000, 1000)[1000])", "N\t      1000"},
      {"LEN(ARRAY(0, 1000000, 1000000))", "N\t         0"},
  });
}

TEST(Library, WorkAreaFunctions) {
  Site s;
  check(s, {
      {"ALIAS()", "C\tDOCPRN"},
      {"SELECT()", "N\t         2"},
      {"SELECT('head')", "N\t         1"},
      {"SELECT('nobody')", "N\t         0"},
      {"DBSELECTAREA('Head')", "U\tNIL"},
      {"ALIAS()", "C\tHEAD"},
      {"USED()", "L\tT"},
      {"RECCOUNT() + LASTREC()", "N\t         4"},
      {"FCOUNT()", "N\t         6"},
      {"FIELDNAME(2) + FIELD(1)", "C\tDATETICKET"},
      {"FIELDPOS('gross')", "N\t         4"},
      {"FIELDGET(1)", "C\t0000000042"},
      {"DBSKIP(), RECNO()", "N\t         2"},
      {"DBSKIP(), EOF()", "L\tT"},
      {"DBGOTOP(), BOF()", "L\tF"},
      {"DBSKIP(-1), BOF()", "L\tT"},
      {"DBGOBOTTOM(), RECNO()", "N\t         2"},
      {"DBGOTO(1), TICKET", "C\t0000000042"},
      {"DBSEEK('0000000043')", "L\tT"},
      {"FOUND() .AND. RECNO() = 2", "L\tT"},
      {"DBSEEK('9')", "L\tF"},
      {"EOF()", "L\tT"},
      {"DBGOTO(1), FIELDPUT(3, '10:00:00')", "C\t10:00:00"},
      {"TIME", "C\t10:00:00"},
      {"DBDELETE(), DELETED()", "L\tT"},
      {"DBRECALL(), DELETED()", "L\tF"},
      {"RLOCK() .AND. FLOCK() .AND. DBRLOCK(1)", "L\tT"},
      {"DBUNLOCK(), DBCOMMIT(), DBCOMMITALL()", "U\tNIL"},
      {"DBAPPEND(), NETERR()", "L\tF"},
      {"RECNO()", "N\t         3"},
      {"ORDCREATE('head.ntx', , 'TICKET', , .F.), INDEXKEY(0)", "C\tTICKET"},
      {"ORDKEYCOUNT()", "N\t         3"},
      {"DBCLOSEAREA(), USED()", "L\tF"},
      {"RECNO()", "N\t         0"},
      {"DBSKIP()", "E\tWorkarea not in use: DBSKIP"},
      {"DBSELECTAREA('nobody')", "E\tAlias does not exist: nobody"},
      {"DBUSEAREA(.T., , 'x.dbf'), NETERR()", "L\tT"},  // the fake cannot open files
  });
}

TEST(Library, SystemFunctionsAreRegisteredByName) {
  Site s;
  SystemFunctions f;
  f.baht = [](double n) { return "(" + std::to_string(static_cast<int>(n)) + ")"; };
  f.split = [](std::string_view t, std::optional<double> n, std::optional<std::string_view>,
               std::optional<std::string_view> type) -> std::variant<double, std::string> {
    if (type && !type->empty() && (*type)[0] == 'C') return std::string(t);
    return n.value_or(1) * 10;
  };
  f.xround = [](double v, int d) { return v + d; };
  registerSystemFunctions(s.env, f);
  check(s, {
      {"BAHT(21)", "C\t(21)"},
      {"SPLIT('a,b', 2)", "N\t        20"},  // shaped as VAL() of a field without digits
      {"SPLIT('a,b', 2, ',', 'C')", "C\ta,b"},
      {"STR(XROUND(1.5, 2))", "C\t         3.50"},
      {"ZERO(1, 2)", "E\tUndefined function: ZERO"},  // left unset, not registered
      {"BAHT('x')", "E\tArgument error: BAHT  Arguments: ( [ 1] = Type: C Val: x )"},
      {"TYPE('BAHT(1)')", "C\tUI"},
  });
  // Later subsystems add theirs the same way.
  s.env.registerFunction("E_SEEK", [](Environment&, Args a, Value& r) { r.setLogical(a.count() == 2); });
  check(s, {{"E_SEEK('x', 1)", "L\tT"}, {"e_seek()", "L\tF"}});
}

// SPLIT's number is shaped like VAL() of its field, so STR() and TRANSFORM() keep the decimals written.
TEST(Library, SplitNumberKeepsTheFieldsDecimals) {
  Site s;
  SystemFunctions f;
  f.split = [](std::string_view t, std::optional<double>, std::optional<std::string_view>,
               std::optional<std::string_view> type) -> std::variant<double, std::string> {
    const std::string field(t.substr(t.find(',') + 1));  // the second field, enough here
    if (type && !type->empty() && (*type)[0] == 'C') return field;
    return std::stod(field.substr(field.find_first_not_of(" x")));
  };
  registerSystemFunctions(s.env, f);
  check(s, {
      {"STR(SPLIT('a,12.50', 2))", "C\t12.50"},
      {"STR(SPLIT('a, x-3.125 ', 2))", "C\t-3.125"},
      {"TRANSFORM(SPLIT('a,7', 2), '')", "C\t7"},
      {"SPLIT('a,12.50', 2, ',', 'C')", "C\t12.50"},
  });
}

}  // namespace
}  // namespace quiln::expr::testing
