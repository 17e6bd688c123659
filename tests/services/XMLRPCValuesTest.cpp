// The value codec and the method-call message, checked against Python's xmlrpc.client in both
// directions. The same executable also runs under a German locale (decimal comma), where every
// number must come out exactly the same.
#include "services/XMLRPC.h"
#include "services/XMLRPCMessage.h"

#include "platform/Dictionary.h"
#include "platform/Exceptions.h"
#include "platform/MemoryBlock.h"
#include "platform/Pair.h"
#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using platform::Date;
using platform::Dictionary;
using platform::Pair;
using platform::Variant;
using platform::VariantArray;

namespace {

/// The text that Encode writes for a typed value.
std::string encoded(const Variant& type, const Variant& value)
{
    // The typed value travels as the single element of an array parameter, so the Pair names its
    // type and no guessing takes place. The wrapper also supplies the fixed tags that the text is
    // cut out by.
    auto message = XMLRPC::Message::New();
    message->AddParam_Array(Variant(VariantArray{Variant(std::make_shared<Pair>(type, value))}));
    const std::string text = message->Serialize();
    const std::string open = "<data><value>", close = "</value></data>";
    // The first opening and the last closing tag belong to the wrapper, so an array under test
    // keeps its own data and value tags. An empty array comes out whole as <array><data/></array>.
    const size_t from = text.find(open) + open.size();
    return text.substr(from, text.rfind(close) - from);
}

/// Decodes the first child of the "value" element in `xml`.
Variant decoded(const std::string& xml)
{
    // The tree dies when this function returns, so the decoded Variant has to hold its own data.
    pugi::xml_document doc;
    // ASSERT_TRUE would not compile here, because it returns without a value. A parse failure is
    // therefore recorded and the decoding still runs.
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    // For <value/> this is a null node and for <value>abc</value> it is a text node, so Decode has
    // to cope with more than type elements.
    return XMLRPC::Decode(doc.document_element().first_child());
}

std::shared_ptr<Dictionary> dict(std::initializer_list<std::pair<const char*, Variant>> entries)
{
    // Entries go in one by one in the order listed. The expected struct texts depend on that
    // order.
    auto d = std::make_shared<Dictionary>();
    for (const auto& [k, v] : entries)
        d->SetValue(k, v);
    return d;
}

/// A message subclass whose constructor puts two parameters first.
class LeadingMessage : public XMLRPC::Message {
public:
    using XMLRPC::Message::Constructor;
    using XMLRPC::Message::Message;
    // Runs as part of Message::New, which is how the two parameters get in before the caller can
    // add one. Declaring this overload hides the base's others of the same name, hence the
    // using-declaration above.
    void Constructor() override
    {
        AddParam("first");
        AddParam(int32_t{2});
    }
};

// Python reads a method call from stdin and prints its method and typed parameters as JSON.
const char* const kPythonTypedCall = R"PY(
import base64, datetime, json, sys, xmlrpc.client
def typed(v):
    if isinstance(v, bool): return ["boolean", v]
    if isinstance(v, int): return ["int", v]
    if isinstance(v, float): return ["double", v]
    if isinstance(v, str): return ["string", v]
    if isinstance(v, bytes): return ["base64", base64.b64encode(v).decode()]
    if isinstance(v, datetime.datetime): return ["date", v.isoformat()]
    if isinstance(v, list): return ["array", [typed(x) for x in v]]
    if isinstance(v, dict): return ["struct", [[k, typed(x)] for k, x in v.items()]]
    return [type(v).__name__, repr(v)]
params, method = xmlrpc.client.loads(sys.stdin.buffer.read(), use_builtin_types=True)
print(json.dumps([method, [typed(p) for p in params]], ensure_ascii=True))
)PY";

} // namespace

// A C program starts in the "C" locale whatever the environment says, until setlocale is called.
// Without this check, a German run that never switched would pass every number test and prove
// nothing.
TEST(XMLRPCValues, RunsUnderTheLocaleItWasGiven)
{
    // The German run is only worth something when the C library really uses a decimal comma.
    const char* lc = std::getenv("LC_ALL");
    // A search pinned to position 0 is a prefix test, so "de_DE.UTF-8" counts as well. With LC_ALL
    // unset or set to another locale, the test passes without checking.
    if (lc && std::string(lc).rfind("de_DE", 0) == 0) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
}

// An empty type name means that the value cannot be sent without an explicit type. AddParam drops
// such values, as ShapeAndParameters shows.
TEST(XMLRPCValues, GuessTypeAndVariantToPair)
{
    EXPECT_EQ(XMLRPC::GuessType(std::string()), "string");
    EXPECT_EQ(XMLRPC::GuessType(Variant()), "");
    // A Pair already carries its type, so guessing has nothing to add and VariantToPair hands it
    // through unchanged.
    EXPECT_EQ(XMLRPC::GuessType(Variant(std::make_shared<Pair>("int", 1))), "");
    EXPECT_EQ(XMLRPC::GuessType(Variant(std::make_shared<platform::MemoryBlock>("ab"))), "");
    EXPECT_EQ(XMLRPC::GuessType(Variant(int64_t{5})), "") << "only 32-bit integers are XML-RPC ints";
    EXPECT_EQ(XMLRPC::GuessType(Variant(std::make_shared<Dictionary>())), "struct");
    EXPECT_EQ(XMLRPC::GuessType(Variant(VariantArray{Variant("a"), Variant("b")})), "array");
    EXPECT_EQ(XMLRPC::GuessType(Variant(int32_t{7})), "int");
    EXPECT_EQ(XMLRPC::GuessType(Variant(2.5)), "double");
    EXPECT_EQ(XMLRPC::GuessType(Variant(true)), "boolean");
    EXPECT_EQ(XMLRPC::GuessType(Variant(Date(2011, 4, 5))), "dateTime.iso8601");

    auto typedValue = std::make_shared<Pair>("i4", int32_t{7});
    // Comparing two shared pointers compares addresses, so an equal copy would fail here.
    EXPECT_EQ(XMLRPC::VariantToPair(Variant(typedValue)), typedValue) << "the same object comes back";
    auto made = XMLRPC::VariantToPair(Variant(int32_t{7}));
    EXPECT_EQ(made->Left.StringValue(), "int");
    EXPECT_EQ(made->Right, Variant(int32_t{7}));
}

TEST(XMLRPCValues, ZeroPad)
{
    EXPECT_EQ(XMLRPC::ZeroPad(7, 2), "07");
    EXPECT_EQ(XMLRPC::ZeroPad(2011, 4), "2011");
    EXPECT_EQ(XMLRPC::ZeroPad(12345, 4), "12345");
    // The width is a minimum and the sign counts towards it: "-5" has two characters, so one zero
    // goes in front of the minus to reach three.
    EXPECT_EQ(XMLRPC::ZeroPad(-5, 3), "0-5");
    EXPECT_EQ(XMLRPC::ZeroPad(3, 0), "3");
}

TEST(XMLRPCValues, EncodeWritesEachType)
{
    EXPECT_EQ(encoded("dateTime.iso8601", Date(2011, 4, 5, 9, 3, 7)), "<dateTime.iso8601>20110405T09:03:07</dateTime.iso8601>");
    EXPECT_EQ(encoded("boolean", true), "<boolean>1</boolean>");
    EXPECT_EQ(encoded("boolean", false), "<boolean>0</boolean>");
    EXPECT_EQ(encoded("int", int32_t{-7}), "<int>-7</int>");
    // The fraction is cut off, not rounded: 9.9 gives 9, where rounding would give 10.
    EXPECT_EQ(encoded("i4", 9.9), "<i4>9</i4>") << "read as a 32-bit integer first";
    // A raw carriage return would be turned into a line feed by any conforming XML parser, so it
    // goes out as a character reference.
    EXPECT_EQ(encoded("string", "a&b<c>\r"), "<string>a&amp;b&lt;c&gt;&#13;</string>");
    EXPECT_EQ(encoded("string", ""), "<string></string>");
    // The value must already be base64 text. Encode writes it unchanged, and turning bytes into
    // base64 is the work of AddParam_Binary.
    EXPECT_EQ(encoded("base64", "QUJD"), "<base64>QUJD</base64>");
    EXPECT_EQ(encoded("struct", Variant(dict({{"a", int32_t{1}}, {"b", "x"}}))),
              "<struct><member><name>a</name><value><int>1</int></value></member>"
              "<member><name>b</name><value><string>x</string></value></member></struct>");
    // An empty array still gets its data element, while Decode also accepts an array without one.
    EXPECT_EQ(encoded("array", Variant(VariantArray{})), "<array><data/></array>");
    // An unknown type name raises no error: the element is written empty and the value is lost.
    EXPECT_EQ(encoded("nonsense", "x"), "<nonsense/>");

    // Doubles: no exponent, at most twenty fraction digits, no trailing zeros, never a comma.
    const std::pair<double, const char*> doubles[] = {
        {3.25, "3.25"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {5.0, "5"}, {0.0, "0"}, {-0.0, "0"},
        {1.0 / 3.0, "0.3333333333333333"}, {1e21, "1000000000000000000000"}, {1e-25, "0"},
        {-1e-25, "0"}, {1.5e-7, "0.00000015"}, {2147483648.5, "2147483648.5"},
    };
    // The cases mark the edges. 1e-25 lies beyond twenty fraction digits and becomes 0, and its
    // negative loses the sign too, as does -0.0. 1e21 is written out in full, and 2147483648.5
    // would not survive a detour through a 32-bit integer.
    for (const auto& [value, text] : doubles)
        EXPECT_EQ(encoded("double", value), std::string("<double>") + text + "</double>") << value;
}

TEST(XMLRPCValues, EncodeRefusesValuesThatDoNotFitTheirType)
{
    // The declared type is taken at its word. A number is converted to fit, as 9.9 is for i4, but
    // a value that is no dictionary, date or array raises an exception instead of producing a
    // damaged message.
    EXPECT_THROW(encoded("struct", "not a dictionary"), platform::RuntimeException);
    EXPECT_THROW(encoded("dateTime.iso8601", Variant()), platform::NilObjectException);
    EXPECT_THROW(encoded("array", int32_t{3}), platform::RuntimeException);
}

TEST(XMLRPCValues, OutgoingTextDropsWhatXMLCannotCarry)
{
    // The length is given because the text contains a NUL, which would otherwise end it. The
    // literals are split so that a hex escape cannot swallow the letter after it: \x01b would be
    // read as one escape.
    EXPECT_EQ(XMLRPC::XMLText(std::string("a\x01" "b\x00" "c", 5)), "abc");
    // XMLText leaves the carriage return as it is. It becomes &#13; only when the message is
    // serialized.
    EXPECT_EQ(XMLRPC::XMLText("tab\tlf\ncr\r"), "tab\tlf\ncr\r");
    EXPECT_EQ(XMLRPC::XMLText("\xEF\xBF\xBE" "x\xEF\xBF\xBF"), "x") << "U+FFFE and U+FFFF";
    EXPECT_EQ(XMLRPC::XMLText("\xC3\xA9\xF0\x9F\x8E\xB5"), "\xC3\xA9\xF0\x9F\x8E\xB5") << "é and an emoji stay";
    // \xC3 announces a second byte, but "(" cannot be one, so only the lead byte goes and "("
    // stays. \xED\xA0\x80 would be the surrogate U+D800, and \xC0\xAF is a two-byte spelling of
    // "/"; both vanish completely.
    EXPECT_EQ(XMLRPC::XMLText("\xC3(\xED\xA0\x80\xC0\xAF!"), "(!") << "broken, surrogate and overlong forms";
    auto message = XMLRPC::Message::New("bad\x02name");
    message->AddParam(std::string("x\x1By"));
    // The method name goes through the same filter as the parameters.
    EXPECT_NE(message->Serialize().find("<methodName>badname</methodName>"), std::string::npos);
    EXPECT_NE(message->Serialize().find("<string>xy</string>"), std::string::npos);
}

TEST(XMLRPCValues, DecodeKeepsTheOldReadings)
{
    Variant v = decoded("<value><double>3.25</double></value>");
    EXPECT_EQ(v.type(), Variant::Type::Double);
    EXPECT_EQ(v.DoubleValue(), 3.25);
    v = decoded("<value><int>42</int></value>");
    EXPECT_EQ(v.type(), Variant::Type::Double) << "integers read back as doubles";
    EXPECT_EQ(v.DoubleValue(), 42.0);
    v = decoded("<value><i4>-3xyz</i4></value>");
    EXPECT_EQ(v.DoubleValue(), -3.0) << "the number that starts the text";
    // An empty number element is the one case that yields an Int32. Callers that look at the type
    // must expect both kinds, and those that only want the number can ask for DoubleValue.
    v = decoded("<value><int/></value>");
    EXPECT_EQ(v.type(), Variant::Type::Int32);
    EXPECT_EQ(v.Int32Value(), 0);

    EXPECT_EQ(decoded("<value><boolean>1</boolean></value>"), Variant(true));
    EXPECT_EQ(decoded("<value><boolean>true</boolean></value>"), Variant(false)) << "only \"1\" is true";
    EXPECT_EQ(decoded("<value><boolean/></value>"), Variant(false));

    // A value without a type element is a string, even when it is empty; nil is kept for <nil/>
    // and for element names Decode does not know.
    EXPECT_EQ(decoded("<value/>").StringValue(), "");
    EXPECT_EQ(decoded("<value/>").type(), Variant::Type::String);
    EXPECT_EQ(decoded("<value>abc</value>").StringValue(), "abc");
    EXPECT_EQ(decoded("<value><string/></value>").StringValue(), "");
    EXPECT_EQ(decoded("<value><string>a &amp; b</string></value>").StringValue(), "a & b");
    EXPECT_TRUE(decoded("<value><nil/></value>").IsNil());
    // An i8 is not read as a number: the 5 is dropped and the result is nil.
    EXPECT_TRUE(decoded("<value><i8>5</i8></value>").IsNil());

    v = decoded("<value><base64>AAH/</base64></value>");
    ASSERT_NE(v.TaggedStringValue(), nullptr);
    // The four characters stand for 0, 0, 7 and 63. Their 24 bits regroup into the bytes 00, 01
    // and FF. The explicit length keeps the leading NUL from ending the expected string.
    EXPECT_EQ(v.TaggedStringValue()->Bytes, std::string("\x00\x01\xff", 3));
    EXPECT_FALSE(v.TaggedStringValue()->Encoding.has_value()) << "bytes carry no text encoding";

    v = decoded("<value><struct><member><name>a</name><value><int>1</int></value></member>"
                "<member><name>a</name><value><int>2</int></value></member></struct></value>");
    ASSERT_TRUE(v.AsDictionary());
    // A repeated name replaces the earlier value, so the last member wins and the count stays at
    // one.
    EXPECT_EQ(v.AsDictionary()->Count(), 1u);
    EXPECT_EQ(v.AsDictionary()->Value("a").DoubleValue(), 2.0);
    EXPECT_EQ(decoded("<value><struct/></value>").AsDictionary()->Count(), 0u);
    // Positional reading: the element names below the type are not looked at.
    v = decoded("<value><struct><m><n>k</n><v>text</v></m><m/></struct></value>");
    EXPECT_EQ(v.AsDictionary()->Value("k").StringValue(), "text");
    // The empty <m/> is not skipped: it adds an entry whose key and value are both empty strings.
    EXPECT_EQ(v.AsDictionary()->Value("").StringValue(), "");

    EXPECT_TRUE(decoded("<value><array/></value>").AsArray()->empty());
    EXPECT_TRUE(decoded("<value><array><data/></array></value>").AsArray()->empty());
    v = decoded("<value><array><data><value><string>a</string></value><value/></data></array></value>");
    // The empty second value still takes its place, so the positions of later elements do not
    // shift.
    ASSERT_EQ(v.AsArray()->size(), 2u);
    EXPECT_EQ((*v.AsArray())[1].StringValue(), "");
}

TEST(XMLRPCValues, Dates)
{
    const Date expected(2011, 4, 5, 9, 3, 7);
    EXPECT_EQ(XMLRPC::ParseISO8601("2011-04-05T09:03:07Z"), expected);
    EXPECT_EQ(XMLRPC::ParseISO8601("20110405T09:03:07"), expected);
    // Fraction and zone are accepted but not applied. The time stays 09:03:07 and is not moved by
    // two hours.
    EXPECT_EQ(XMLRPC::ParseISO8601("20110405T09:03:07.5+02:00"), expected);
    EXPECT_EQ(decoded("<value><dateTime.iso8601>20110405T09:03:07</dateTime.iso8601></value>"), Variant(expected));

    // Anything else is the current date and time.
    for (const char* text : {"5 April 2011", "", "2011-13-05T09:03:07", "20110405t09:03:07", "2011-04-05 09:03:07"}) {
        // The fallback reads the clock, so no exact value can be expected. Reading it before and
        // after the call gives bounds that the result must lie between.
        const Date before = Date::Now();
        const Date got = XMLRPC::ParseISO8601(text);
        EXPECT_TRUE(before <= got && got <= Date::Now()) << text;
    }
    const Date before = Date::Now();
    // An empty date element takes the same fallback as unreadable text, so a date is returned and
    // not nil.
    const auto empty = decoded("<value><dateTime.iso8601/></value>").DateValue();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(before <= *empty && *empty <= Date::Now());
}

TEST(XMLRPCValues, ParseResponseReadsByPosition)
{
    using Kind = XMLRPC::Response::Kind;
    // The code and the fault string are compared for Fault cases only; the defaults let the other
    // rows leave them out.
    struct Case {
        const char* text;
        Kind kind;
        int32_t code = 0;
        const char* faultString = "";
    };
    // The table below keeps only a pointer into this string, so it has to outlive the loop over
    // the cases.
    const std::string fault = "<?xml version='1.0'?><methodResponse><fault><value><struct>"
                              "<member><name>faultCode</name><value><int>4</int></value></member>"
                              "<member><name>faultString</name><value><string>Too many</string></value></member>"
                              "</struct></value></fault></methodResponse>";
    const Case cases[] = {
        {"", Kind::Empty},
        {"<html><body>hi</body></html>", Kind::Unreadable},
        {"not xml at all <", Kind::Unreadable},
        {"<methodResponse/>", Kind::Unreadable},
        {"<methodResponse><params/></methodResponse>", Kind::Unreadable},
        {"<methodResponse><params><param/></params></methodResponse>", Kind::Unreadable},
        {"<methodResponse><fault><value><struct><member><name>c</name><value>1</value></member></struct></value>"
         "</fault></methodResponse>",
         Kind::Unreadable},
        {"<methodResponse><fault><value><struct><member><name>c</name></member><member/></struct></value></fault>"
         "</methodResponse>",
         Kind::Unreadable},
        {fault.c_str(), Kind::Fault, 4, "Too many"},
        // The member names are not read; a code in a string element, or as bare text, still counts.
        {"<methodResponse><x><value><struct><m><n/><value><string>7</string></value></m><m><n/><value>Bad</value></m>"
         "</struct></value></x></methodResponse>",
         Kind::Fault, 7, "Bad"},
        {"<methodResponse><params><param><value><string>ok</string></value></param></params></methodResponse>",
         Kind::Value},
        {"<methodResponse><params><param><value>ok</value></param></params></methodResponse>", Kind::Value},
    };
    // Empty means no text at all; text that is no usable answer is Unreadable. A fault needs a
    // value in both of its first two members: a struct with one member, or with members lacking
    // values, is Unreadable and not a fault with code 0.
    for (const auto& c : cases) {
        const auto r = XMLRPC::ParseResponse(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        if (c.kind == Kind::Fault) {
            EXPECT_EQ(r.FaultCode, c.code);
            EXPECT_EQ(r.FaultString, c.faultString);
        }
        // Both Value rows carry "ok", once in a string element and once as bare text, so one
        // comparison serves them.
        if (c.kind == Kind::Value) {
            EXPECT_EQ(r.Value.StringValue(), "ok");
        }
    }

    // Deep nesting is bounded: the deepest level still read decodes, one more makes the answer unreadable.
    const auto nested = [](int depth) {
        std::string open, close;
        // Each round adds one array level, so depth counts the arrays around the int: nested(2)
        // puts it inside two.
        for (int i = 0; i < depth; ++i) {
            open += "<array><data><value>";
            close += "</value></data></array>";
        }
        return "<methodResponse><params><param><value>" + open + "<int>1</int>" + close +
               "</value></param></params></methodResponse>";
    };
    EXPECT_EQ(XMLRPC::ParseResponse(nested(XMLRPC::kMaximumDepth)).kind, Kind::Value);
    EXPECT_EQ(XMLRPC::ParseResponse(nested(XMLRPC::kMaximumDepth + 1)).kind, Kind::Unreadable);
    // Far beyond the limit the answer must still be an ordinary Unreadable result, and not a stack
    // overflow.
    EXPECT_EQ(XMLRPC::ParseResponse(nested(100000)).kind, Kind::Unreadable);
}

TEST(XMLRPCMessage, ShapeAndParameters)
{
    auto empty = XMLRPC::Message::New("Ping");
    // The params element is written even when there are no parameters.
    EXPECT_EQ(empty->Serialize(), "<?xml version=\"1.0\"?><methodCall><methodName>Ping</methodName><params/></methodCall>");

    auto m = XMLRPC::Message::New();
    m->AddParam(Variant());
    // A Pair given directly as a parameter is dropped, although inside an array it sets the type
    // of its element, which is what encoded() relies on.
    m->AddParam(Variant(std::make_shared<Pair>("i4", 1)));
    m->AddParam(Variant(std::make_shared<platform::MemoryBlock>("x")));
    m->AddParam(Variant(int64_t{1}));
    EXPECT_TRUE(m->Params().empty()) << "values without a type are dropped";

    m->AddParam(std::string());
    m->AddParam(int32_t{5});
    m->AddParam(2.5);
    m->AddParam(true);
    m->AddParam(Date(2011, 6, 10, 14, 23, 5));
    m->AddParam_Binary(std::string(100, 'x'));
    const std::pair<const char*, Variant> expected[] = {
        {"string", ""}, {"int", int32_t{5}}, {"double", 2.5}, {"boolean", true},
        {"dateTime.iso8601", Date(2011, 6, 10, 14, 23, 5)},
    };
    // The loop and the base64 check below index into the list, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(m->Params().size(), 6u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(m->Params()[i]->Left.StringValue(), expected[i].first);
        EXPECT_EQ(m->Params()[i]->Right, expected[i].second);
    }
    const std::string b64 = m->Params()[5]->Right.StringValue();
    // 100 bytes make 136 base64 characters, enough to need a break. The first line fills positions
    // 0 to 75, and a plain line feed follows at 76. The parameter already holds the encoded text,
    // before any serializing.
    EXPECT_EQ(b64.find('\n'), 76u) << "base64 in lines of 76";
    // Serializing does not use up or change the message, so it can be repeated.
    EXPECT_EQ(m->Serialize(), m->Serialize());

    // A subclass's leading parameters come first, with either way of making the message.
    for (auto lead : {XMLRPC::Message::New<LeadingMessage>(), XMLRPC::Message::New<LeadingMessage>("M")}) {
        lead->AddParam("third");
        // A count of three shows that the override ran exactly once on each path: two leading
        // parameters plus the one added here.
        ASSERT_EQ(lead->Params().size(), 3u);
        EXPECT_EQ(lead->Params()[0]->Right.StringValue(), "first");
        EXPECT_EQ(lead->Params()[2]->Right.StringValue(), "third");
    }
    EXPECT_EQ(XMLRPC::Message::New<LeadingMessage>("M")->MethodName, "M");

    // The message keeps the caller's dictionary itself.
    auto d = dict({{"a", int32_t{1}}});
    auto withDict = XMLRPC::Message::New("D");
    withDict->AddParam(Variant(d));
    // Added after AddParam, the entry still shows up, because the dictionary is shared and read
    // only when the message is serialized. A caller who reuses a dictionary therefore changes
    // messages that are still waiting to be sent.
    d->SetValue("b", int32_t{2});
    EXPECT_NE(withDict->Serialize().find("<name>b</name>"), std::string::npos);
}

TEST(XMLRPCMessage, PythonReadsWhatWeWrite)
{
    auto m = XMLRPC::Message::New("Sample.Call");
    // The text mixes non-ASCII characters, markup, both quotes and a line ending. Its carriage
    // return reaches Python only because it was written as a character reference.
    m->AddParam("caf\xC3\xA9 & <tags> \"q\" 'a'\r\n");
    m->AddParam(std::string());
    // The smallest 32-bit integer is spelled as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would give a wider type.
    m->AddParam(int32_t{-2147483647 - 1});
    m->AddParam(0.1);
    m->AddParam(-1234.5678);
    m->AddParam(true);
    m->AddParam(Date(2011, 4, 5, 9, 3, 7));
    m->AddParam(Variant(VariantArray{}));
    m->AddParam(Variant(std::make_shared<Dictionary>()));
    // The elements carry no Pair, so their types are guessed at every level of nesting.
    m->AddParam(Variant(VariantArray{Variant(int32_t{1}), Variant(VariantArray{Variant("x")}),
                                     Variant(dict({{"k", false}}))}));
    m->AddParam_Binary(std::string("\x00\x01\xff", 3));

    // The message goes to the script's standard input. The script tests for bool before int, since
    // Python's bool is a subclass of int and true would otherwise be reported as a number.
    const auto r = corvane::test::RunPythonCode(kPythonTypedCall, {}, m->Serialize());
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout,
              "[\"Sample.Call\", [[\"string\", \"caf\\u00e9 & <tags> \\\"q\\\" 'a'\\r\\n\"], [\"string\", \"\"], "
              "[\"int\", -2147483648], [\"double\", 0.1], [\"double\", -1234.5678], [\"boolean\", true], "
              "[\"date\", \"2011-04-05T09:03:07\"], [\"array\", []], [\"struct\", []], "
              "[\"array\", [[\"int\", 1], [\"array\", [[\"string\", \"x\"]]], [\"struct\", [[\"k\", [\"boolean\", false]]]]]], "
              "[\"base64\", \"AAH/\"]]]\n");
}

TEST(XMLRPCMessage, WeReadWhatPythonWrites)
{
    const char* const script = R"PY(
import datetime, sys, xmlrpc.client
value = {"s": "caf\u00e9 & <x>\n", "empty": "", "i": 42, "neg": -7, "d": 3.25, "tiny": 1.5e-7,
         "t": True, "f": False, "when": datetime.datetime(2011, 4, 5, 9, 3, 7), "none": [], "nostruct": {},
         "bin": b"\x00\x01\xff", "nested": [1, ["x", 2.5], {"k": "v"}]}
sys.stdout.write(xmlrpc.client.dumps((value,), methodresponse=True))
)PY";
    const auto r = corvane::test::RunPythonCode(script);
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const auto response = XMLRPC::ParseResponse(r.Stdout);
    ASSERT_EQ(response.kind, XMLRPC::Response::Kind::Value) << r.Stdout;
    const auto d = response.Value.AsDictionary();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Count(), 13u);
    EXPECT_EQ(d->Key(0).StringValue(), "s") << "the struct keeps the member order";
    EXPECT_EQ(d->Value("s").StringValue(), "caf\xC3\xA9 & <x>\n");
    EXPECT_EQ(d->Value("empty").StringValue(), "");
    EXPECT_EQ(d->Value("i").type(), Variant::Type::Double);
    EXPECT_EQ(d->Value("i").DoubleValue(), 42.0);
    EXPECT_EQ(d->Value("neg").DoubleValue(), -7.0);
    EXPECT_EQ(d->Value("d").DoubleValue(), 3.25);
    // Python writes this number with an exponent, as 1.5e-07. Decode must therefore read a
    // notation that Encode never produces.
    EXPECT_EQ(d->Value("tiny").DoubleValue(), 1.5e-7);
    EXPECT_EQ(d->Value("t"), Variant(true));
    EXPECT_EQ(d->Value("f"), Variant(false));
    EXPECT_EQ(d->Value("when"), Variant(Date(2011, 4, 5, 9, 3, 7)));
    EXPECT_TRUE(d->Value("none").AsArray()->empty());
    EXPECT_EQ(d->Value("nostruct").AsDictionary()->Count(), 0u);
    // The decoded bytes are also available through StringValue, with the leading NUL and the full
    // length of three intact.
    EXPECT_EQ(d->Value("bin").StringValue(), std::string("\x00\x01\xff", 3));
    const auto nested = d->Value("nested").AsArray();
    ASSERT_EQ(nested->size(), 3u);
    EXPECT_EQ((*nested)[0].DoubleValue(), 1.0);
    EXPECT_EQ((*(*nested)[1].AsArray())[0].StringValue(), "x");
    EXPECT_EQ((*nested)[2].AsDictionary()->Value("k").StringValue(), "v");
}

TEST(XMLRPCMessage, RoundTripThroughPython)
{
    // Our call, read by Python and sent back as its answer, decodes to what we sent (integers
    // come back as doubles).
    auto m = XMLRPC::Message::New("Echo");
    // The one array is left empty on purpose of the comparison below, which checks arrays only for
    // being empty; a filled one would fail there.
    auto d = dict({{"name", "Zo\xC3\xAB"}, {"count", int32_t{3}}, {"ratio", 0.3}, {"on", true},
                   {"at", Date(1999, 12, 31, 23, 59, 59)}, {"list", Variant(VariantArray{})}});
    m->AddParam(Variant(d));
    const auto r = corvane::test::RunPythonCode(
        "import sys, xmlrpc.client\n"
        "params, _ = xmlrpc.client.loads(sys.stdin.buffer.read())\n"
        "sys.stdout.write(xmlrpc.client.dumps((params[0],), methodresponse=True))\n",
        {}, m->Serialize());
    ASSERT_EQ(r.ExitCode, 0) << r.Stderr;
    const auto back = XMLRPC::ParseResponse(r.Stdout).Value.AsDictionary();
    ASSERT_TRUE(back);
    // Both dictionaries are walked by index from here on, so their counts must agree first.
    ASSERT_EQ(back->Count(), d->Count());
    for (size_t i = 0; i < d->Count(); ++i) {
        // Comparing keys at the same index also checks that the member order survived both
        // directions.
        EXPECT_EQ(back->Key(i), d->Key(i));
        if (d->ValueAt(i).AsArray()) {
            EXPECT_TRUE(back->ValueAt(i).AsArray()->empty());
        } else {
            // The count went out as the integer 3 and comes back as the double 3.0, so this relies
            // on Variant equality comparing numbers across the two types.
            EXPECT_EQ(back->ValueAt(i), d->ValueAt(i)) << d->Key(i).StringValue();
        }
    }
}
