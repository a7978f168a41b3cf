// SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Qso.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/Callsigns.h"
#include "core/Cp1251.h"

namespace keyquill {
namespace {

// A way of saying something, and how often it is chosen against the others.
// The texts are UTF-8 here; Russian ones may hold Latin abbreviations, which
// the contact writes in Cyrillic letters of the same codes at the end.
struct Said {
    // May be empty, meaning that nothing is said, and may hold fields in braces, which Fill
    // replaces.
    std::string_view Text;
    // Relative to the other weights of the same table; the sums need not agree between tables.
    int Weight;
};

// Draws a point below the sum of the weights and walks the table, taking each weight off until the
// point falls inside one. For kEnCq the weights 3, 4 and 1 add up to 8: point 5 is past the first,
// becomes 2, and picks the second. The table must not be empty.
std::string_view Choose(std::span<const Said> choices, RandomSource& random) {
    int total = 0;
    for (const Said& s : choices) total += s.Weight;
    auto point = static_cast<int>(random.Draw(static_cast<std::uint32_t>(total)));
    for (const Said& s : choices) {
        if (point < s.Weight) return s.Text;
        point -= s.Weight;
    }
    // Not reached while the point is below the total; it gives the function a value on every path.
    return choices.back().Text;
}

// An even choice, without weights. The list must have at least one item, since the result is
// indexed straight away.
std::string_view OneOf(const std::vector<std::string_view>& items, RandomSource& random) {
    return items[random.Draw(static_cast<std::uint32_t>(items.size()))];
}

// Splits at single spaces and drops the empty pieces that leading or doubled spaces leave. The
// views point into the text passed in, not into the returned list, so they stay valid after the
// list is gone.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const auto space = text.find(' ');
        if (space != 0) words.push_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return words;
}

// What each side of the contact says about itself.
struct Station {
    // The fields are drawn once per contact, so a value repeated within a phrase or in a later
    // over is the same each time. They are put into UTF-8 templates, before the conversion to the
    // code page.
    std::string Call;
    // Whether this side's phrases within an over are separated by " = " rather than a plain space.
    // It belongs to the station, so all overs of one side are alike.
    bool Breaks = false;
    std::string Name;
    std::string Qth;
    std::string Rst;  // the report it gives the other side
    std::string Rig;
    std::string Power;
    std::string Antenna;
    std::string Weather;
    std::string Temperature;
};

// ---------------------------------------------------------------------------
// English

constexpr Said kEnCq[] = {{"CQ CQ CQ DE {ME} {ME} {ME} K", 3}, {"CQ CQ DE {ME} {ME} K", 4},
                          {"CQ CQ CQ DE {ME} {ME} PSE K", 1}};
constexpr Said kEnAnswer[] = {{"{YOU} DE {ME} {ME} K", 4}, {"{YOU} DE {ME} {ME} AR", 2}, {"{YOU} DE {ME} K", 2}};
constexpr Said kEnGreeting[] = {{"GM", 2}, {"GA", 2}, {"GE", 2}, {"GD", 1}};
// The empty choice has 2 of the 6 weights, so about a third of the greetings have no address.
// OverWriter::Say skips it together with its space.
constexpr Said kEnAddress[] = {{"OM", 3}, {"DR OM", 1}, {"", 2}};
constexpr Said kEnThanks[] = {{"TNX FER CALL", 3}, {"TNX FER UR CALL", 1}, {"TKS FER CALL", 1}, {"", 2}};
constexpr Said kEnReceived[] = {{"R R", 2}, {"R FB", 2}, {"R TNX FER RPRT", 2}, {"FB", 1}};
constexpr Said kEnHello[] = {{"TNX {OTHER}", 3}, {"GM {OTHER}", 1}, {"GE {OTHER}", 1}, {"NICE TO MEET U {OTHER}", 1}};
// Both {RST} fields are filled from the sender's station, so the repeat matches the first.
constexpr Said kEnRst[] = {{"UR RST {RST} {RST}", 4}, {"UR RST IS {RST} {RST}", 2}, {"RST {RST} {RST}", 2},
                           {"UR {RST} {RST}", 1}};
constexpr Said kEnName[] = {{"NAME {NAME} {NAME}", 3}, {"NAME IS {NAME} {NAME}", 2}, {"OP {NAME} {NAME}", 2},
                            {"NAME HR {NAME} {NAME}", 1}};
constexpr Said kEnQth[] = {{"QTH {QTH} {QTH}", 4}, {"QTH IS {QTH} {QTH}", 2}, {"QTH NR {QTH} {QTH}", 1}};
constexpr Said kEnOver[] = {{"HW? {YOU} DE {ME} KN", 3}, {"HW CPY? {YOU} DE {ME} K", 2}, {"{YOU} DE {ME} KN", 2}};
// Not every choice uses every field: a drawn antenna or power may never be sent. The weather table
// below likewise has a choice without the temperature.
constexpr Said kEnRig[] = {{"RIG {RIG} PWR {PWR} ANT {ANT}", 3}, {"RIG HR {RIG} ES {ANT}", 2},
                           {"RIG {RIG} {PWR}", 1}, {"TX {RIG} {PWR} ANT {ANT}", 1}};
constexpr Said kEnWeather[] = {{"WX {WX} TEMP {TEMP}", 3}, {"WX HR {WX} {TEMP}", 2}, {"WX {WX}", 1}};
constexpr Said kEnRoger[] = {{"R", 2}, {"R FB {OTHER}", 2}, {"R R TNX {OTHER}", 1}};
constexpr Said kEnGoodbye[] = {{"TNX FER QSO {OTHER} 73 ES GL", 3}, {"TNX FER NICE QSO HPE CUAGN 73", 2},
                               {"MNY TNX FER QSO ES 73", 1}, {"TNX QSO 73 GB", 1}};
constexpr Said kEnLast[] = {{"TNX {OTHER} 73 GL SK", 3}, {"TU 73 CUAGN SK", 2}, {"73 ES GD DX SK", 1},
                            {"FB {OTHER} TNX 73 SK E E", 1}};
constexpr Said kEnRigs[] = {{"IC7300", 4}, {"IC7610", 1}, {"IC705", 1}, {"FT991", 2}, {"FT710", 1},
                            {"FTDX10", 1}, {"TS590", 2}, {"K3", 1},     {"KX3", 1},   {"HOMEBREW", 1}};
constexpr Said kEnPowers[] = {{"5W", 1}, {"10W", 1}, {"50W", 1}, {"100W", 4}, {"200W", 1}, {"500W", 1}};
constexpr Said kEnAntennas[] = {{"DIPOLE", 3}, {"YAGI", 2}, {"VERTICAL", 2}, {"LOOP", 1},
                                {"WINDOM", 1}, {"GP", 1},   {"LONG WIRE", 1}};
constexpr Said kEnNames[] = {
    {"JOHN", 2}, {"MIKE", 2}, {"BOB", 2},  {"TOM", 2},   {"JIM", 1},   {"DAVE", 1}, {"BILL", 1},
    {"PETE", 1}, {"STEVE", 1}, {"PAUL", 1}, {"HANS", 1}, {"PETER", 1}, {"JAN", 1},  {"KARL", 1},
    {"MARIO", 1}, {"LUIGI", 1}, {"JOSE", 1}, {"TARO", 1}, {"KEN", 1},  {"IVAN", 1}, {"ALEX", 1},
    {"OLEG", 1}, {"ANNA", 1}, {"MARY", 1}, {"EVA", 1}};

// The weather, and the temperatures in degrees Celsius that go with it: the
// texts keep to the basic signs, which have no minus.
struct Weather {
    // The English word and the weight; the weight counts for the Russian form too.
    Said Kind;
    std::string_view Russian;
    // Both limits are included in the draw.
    int Min;
    int Max;
};
// The weights add up to 15. Point 6 passes SUNNY (3) and CLEAR (2), leaving 1, which falls in
// CLOUDY. A new entry needs a range without negative values, because the number is sent as it is.
constexpr Weather kWeathers[] = {
    {{"SUNNY", 3}, "СОЛНЕЧНО", 12, 32}, {{"CLEAR", 2}, "ЯСНО", 5, 28},     {{"CLOUDY", 3}, "ОБЛАЧНО", 4, 22},
    {{"RAIN", 2}, "ДОЖДЬ", 5, 18},      {{"SNOW", 1}, "СНЕГ", 0, 2},      {{"FOG", 1}, "ТУМАН", 2, 12},
    {{"WINDY", 1}, "ВЕТРЕНО", 3, 20},   {{"HOT", 1}, "ЖАРКО", 28, 38},    {{"COLD", 1}, "ХОЛОДНО", 0, 6},
};

// ---------------------------------------------------------------------------
// Russian

constexpr Said kRuCq[] = {{"CQ CQ CQ DE {ME} {ME} {ME} K", 3}, {"CQ CQ DE {ME} {ME} K", 4},
                          {"ВСЕМ ВСЕМ DE {ME} {ME} K", 1}};
constexpr Said kRuGreeting[] = {{"ДОБРЫЙ ДЕНЬ", 3}, {"ДОБРОЕ УТРО", 2}, {"ДОБРЫЙ ВЕЧЕР", 2},
                                {"ЗДРАВСТВУЙТЕ", 1}, {"ПРИВЕТ", 1}};
constexpr Said kRuThanks[] = {{"СПАСИБО ЗА ВЫЗОВ", 3}, {"СПБ ЗА ВЫЗОВ", 2}, {"", 2}};
constexpr Said kRuReceived[] = {{"ВСЕ ПРИНЯЛ", 3}, {"R ВСЕ ПРИНЯЛ", 2}, {"R R", 1}};
constexpr Said kRuHello[] = {{"СПАСИБО {OTHER}", 2}, {"ОЧЕНЬ ПРИЯТНО {OTHER}", 2}, {"ДОБРЫЙ ДЕНЬ {OTHER}", 1}};
constexpr Said kRuRst[] = {{"ВАШ RST {RST} {RST}", 4}, {"RST {RST} {RST}", 3}, {"ВАМ {RST} {RST}", 1}};
constexpr Said kRuName[] = {{"МОЕ ИМЯ {NAME} {NAME}", 3}, {"ИМЯ {NAME} {NAME}", 3}, {"ОП {NAME} {NAME}", 1}};
constexpr Said kRuQth[] = {{"МОЙ QTH {QTH} {QTH}", 3}, {"QTH {QTH} {QTH}", 3}};
constexpr Said kRuOver[] = {{"КАК ПРИНИМАЕТЕ? {YOU} DE {ME} KN", 3}, {"КАК СЛЫШНО? {YOU} DE {ME} K", 2},
                            {"{YOU} DE {ME} KN", 2}};
constexpr Said kRuRig[] = {{"ТРАНСИВЕР {RIG} МОЩНОСТЬ {PWR} АНТЕННА {ANT}", 3}, {"У МЕНЯ {RIG} {PWR} АНТЕННА {ANT}", 2},
                           {"ТРК {RIG} АНТ {ANT}", 1}};
constexpr Said kRuWeather[] = {{"ПОГОДА {WX} ТЕМПЕРАТУРА {TEMP}", 3}, {"ПОГОДА {WX} {TEMP}", 2}, {"У НАС {WX}", 1}};
constexpr Said kRuRoger[] = {{"ВСЕ ПРИНЯЛ {OTHER}", 2}, {"R R СПАСИБО {OTHER}", 2}, {"R", 1}};
constexpr Said kRuGoodbye[] = {{"СПАСИБО ЗА QSO 73", 3}, {"СПАСИБО ЗА СВЯЗЬ ВСЕГО ДОБРОГО 73", 2},
                               {"СПБ ЗА QSO ДО ВСТРЕЧИ 73", 2}, {"73 УДАЧИ", 1}};
constexpr Said kRuLast[] = {{"СПАСИБО {OTHER} 73 SK", 3}, {"ВЗАИМНО 73 ДО ВСТРЕЧИ SK", 2}, {"73 ВСЕГО ХОРОШЕГО SK", 1}};
constexpr Said kRuRigs[] = {{"IC7300", 4}, {"IC7610", 1}, {"IC705", 1}, {"FT991", 2}, {"FT710", 1},
                            {"TS590", 2},  {"K3", 1},     {"KX3", 1},   {"САМОДЕЛКА", 2}};
constexpr Said kRuPowers[] = {{"10 ВТ", 1}, {"50 ВТ", 1}, {"100 ВТ", 4}, {"200 ВТ", 1}, {"500 ВТ", 1}};
constexpr Said kRuAntennas[] = {{"ДИПОЛЬ", 3}, {"ЯГИ", 2}, {"ВЕРТИКАЛ", 2}, {"РАМКА", 1}, {"ДЕЛЬТА", 1}, {"GP", 1}};
constexpr Said kRuNames[] = {
    {"ИВАН", 1},  {"СЕРГЕЙ", 2}, {"САША", 2},    {"ВЛАДИМИР", 1}, {"ВОЛОДЯ", 1}, {"НИКОЛАЙ", 1}, {"ОЛЕГ", 1},
    {"ЮРА", 1},   {"АНДРЕЙ", 2}, {"МИША", 1},    {"ВИКТОР", 1},   {"ПАВЕЛ", 1},  {"ДИМА", 1},    {"ЖЕНЯ", 1},
    {"ВАЛЕРИЙ", 1}, {"ГЕННАДИЙ", 1}, {"БОРИС", 1}, {"ПЕТР", 1},   {"ИГОРЬ", 1},  {"ВАСИЛИЙ", 1}, {"АЛЕКСЕЙ", 1},
    {"ЕЛЕНА", 1}, {"ОЛЬГА", 1},  {"НАТАША", 1},  {"ТАТЬЯНА", 1}};

// ---------------------------------------------------------------------------

constexpr Said kRsts[] = {{"599", 6}, {"5NN", 3}, {"579", 2}, {"589", 2}, {"569", 1}, {"559", 1}, {"449", 1}};

// "1 ГРАДУС", "3 ГРАДУСА", "12 ГРАДУСОВ".
std::string RussianDegrees(int n) {
    // The ending follows the last digit, except for 11 to 14: 21 takes the form of 1, 22 that of
    // 2, but 11 takes the form of 5. Zero has last digit 0 and gets the same form as 5.
    const int last = n % 10;
    const bool teens = n % 100 >= 11 && n % 100 <= 14;
    const char* word = !teens && last == 1 ? "ГРАДУС" : !teens && last >= 2 && last <= 4 ? "ГРАДУСА" : "ГРАДУСОВ";
    return std::to_string(n) + " " + word;
}

// A rule whose operators may hold the contact in the alphabet's language.
const CallRule& DrawRule(Alphabet alphabet, RandomSource& random) {
    // The total covers just the rules that can be used, so those without Russian cities take no
    // share of the draw in a Russian contact.
    int total = 0;
    for (const CallRule& rule : CallRules())
        if (alphabet == Alphabet::English || !rule.CitiesRu.empty()) total += rule.Weight;
    auto point = static_cast<int>(random.Draw(static_cast<std::uint32_t>(total)));
    for (const CallRule& rule : CallRules()) {
        // Must leave out the same rules as the sum above. Otherwise the point would be spent on a
        // rule that was not counted, and the chances would shift.
        if (alphabet == Alphabet::Russian && rule.CitiesRu.empty()) continue;
        if (point < rule.Weight) return rule;
        point -= rule.Weight;
    }
    // A fallback for a point that no weight took. The result refers to an entry of the rule list
    // and is not a copy.
    return CallRules().front();
}

// The form's own choices for one place of the contact.
template <std::size_t R, std::size_t E>
std::span<const Said> Form(bool russian, const Said (&ru)[R], const Said (&en)[E]) {
    // Taking the arrays by reference keeps their lengths, so two tables of different sizes can
    // come out as one span type.
    return russian ? std::span<const Said>(ru) : std::span<const Said>(en);
}

// Draws everything one side may say, whether or not a template later asks for it. The order of the
// draws is part of the result: moving, adding or removing one changes what every later draw from
// the same seed gives.
Station DrawStation(Alphabet alphabet, RandomSource& random) {
    const bool ru = alphabet == Alphabet::Russian;
    // One rule supplies both the call and the town, so the two belong together.
    const CallRule& rule = DrawRule(alphabet, random);
    Station s;
    s.Call = MakeCall(rule, random);
    // True for three of the four values, so most stations use the break sign.
    s.Breaks = random.Draw(4) != 0;
    s.Name = Choose(Form(ru, kRuNames, kEnNames), random);
    // DrawRule has already passed over rules without Russian cities, so the Russian list is not
    // empty here.
    s.Qth = OneOf(Words(ru ? rule.CitiesRu : rule.Cities), random);
    s.Rst = Choose(kRsts, random);
    s.Rig = Choose(Form(ru, kRuRigs, kEnRigs), random);
    s.Power = Choose(Form(ru, kRuPowers, kEnPowers), random);
    s.Antenna = Choose(Form(ru, kRuAntennas, kEnAntennas), random);
    // The same walk as in Choose, written out because the whole entry is needed: the temperature
    // must come from the range of the weather that was picked.
    int total = 0;
    for (const Weather& w : kWeathers) total += w.Kind.Weight;
    auto point = static_cast<int>(random.Draw(static_cast<std::uint32_t>(total)));
    // Stands if no weight takes the point, so the pointer is never null.
    const Weather* weather = &kWeathers[std::size(kWeathers) - 1];
    for (const Weather& w : kWeathers) {
        if (point < w.Kind.Weight) {
            weather = &w;
            break;
        }
        point -= w.Kind.Weight;
    }
    s.Weather = ru ? weather->Russian : weather->Kind.Text;
    // The 1 makes the upper limit reachable: SNOW, from 0 to 2, gives 3 possible values, 0, 1 and
    // 2.
    const auto range = static_cast<std::uint32_t>(weather->Max - weather->Min + 1);
    const int degrees = weather->Min + static_cast<int>(random.Draw(range));
    // The number reads "12C" in English and is a separate word before its noun in Russian.
    s.Temperature = ru ? RussianDegrees(degrees) : std::to_string(degrees) + "C";
    return s;
}

// The template with {ME}, {YOU}, {OTHER} (the other side's name) and the
// station's own fields filled in.
std::string Fill(std::string_view text, const Station& me, const Station& you) {
    std::string out;
    while (!text.empty()) {
        const auto open = text.find('{');
        // When no brace is left, open is npos and this takes the whole rest, after which the loop
        // ends.
        out += text.substr(0, open);
        if (open == std::string_view::npos) break;
        // Every opening brace in the templates needs its closing one. In "UR RST {RST} {RST}" open
        // is 7 and close is 11, so the key is the 3 characters from 8.
        const auto close = text.find('}', open);
        const std::string_view key = text.substr(open + 1, close - open - 1);
        // Only the template is searched further; an inserted value goes straight to the output and
        // is not looked at for fields.
        text.remove_prefix(close + 1);
        // The fields are seen from the speaker's side: {ME} is whoever sends this over, so one
        // table serves both stations.
        if (key == "ME") out += me.Call;
        else if (key == "YOU") out += you.Call;
        else if (key == "OTHER") out += you.Name;
        else if (key == "NAME") out += me.Name;
        else if (key == "QTH") out += me.Qth;
        else if (key == "RST") out += me.Rst;
        else if (key == "RIG") out += me.Rig;
        else if (key == "PWR") out += me.Power;
        else if (key == "ANT") out += me.Antenna;
        else if (key == "WX") out += me.Weather;
        else if (key == "TEMP") out += me.Temperature;
        else throw std::logic_error("no field {" + std::string(key) + "}");
    }
    return out;
}

// Builds one over, a single turn of one speaker. The constructor fixes who speaks to whom, each
// Say adds at most one phrase, and Done hands the over out.
class OverWriter {
public:
    OverWriter(Alphabet alphabet, const Station& me, const Station& you, bool byCaller)
        : alphabet_(alphabet), me_(me), you_(you) {
        over_.ByCaller = byCaller;
        // Copied from the speaker, so that Qso::Text can choose the separator without knowing the
        // stations.
        over_.Breaks = me.Breaks;
    }

    // One phrase, or nothing for an empty choice; several templates join
    // into one phrase.
    void Say(QsoTopic topic, std::initializer_list<std::string_view> parts) {
        std::string utf8;
        for (std::string_view part : parts) {
            const std::string filled = Fill(part, me_, you_);
            // Skipped before the space is added, so an empty greeting or thanks leaves no double
            // space.
            if (filled.empty()) continue;
            if (!utf8.empty()) utf8 += ' ';
            utf8 += filled;
        }
        // An empty phrase would otherwise show up in Qso::Text as a separator with nothing after
        // it.
        if (utf8.empty()) return;
        // Every text here is in the code page; a failure is a typing error
        // in the tables above.
        const std::optional<std::string> cp1251 = Utf8ToCp1251(utf8);
        if (!cp1251) throw std::logic_error("a QSO phrase outside Windows-1251");
        // Applied to the finished phrase, so the inserted names, calls and numbers go through it
        // along with the template's words.
        over_.Phrases.push_back({topic, WrittenIn(alphabet_, *cp1251)});
    }

    // Moves the over out, so it must be the last call on the writer.
    QsoOver Done() { return std::move(over_); }

private:
    Alphabet alphabet_;
    // References, not copies: both stations must outlive the writer, as the locals of MakeQso do.
    const Station& me_;
    const Station& you_;
    QsoOver over_;
};

}  // namespace

// Joins all overs into one line. The very first phrase gets no separator, and a new over starts
// after a plain space even when its speaker uses breaks.
std::string Qso::Text() const {
    std::string text;
    for (const QsoOver& over : Overs) {
        for (std::size_t i = 0; i < over.Phrases.size(); ++i) {
            // The equals sign has a code only in the Extended signs, so a renderer given this text
            // with the Basic table would refuse it.
            if (!text.empty()) text += i > 0 && over.Breaks ? " = " : " ";
            text += over.Phrases[i].Text;
        }
    }
    return text;
}

// Six overs in turn: a calls, b answers, then each speaks twice more. Both stations are drawn
// before anything is written, so later overs can repeat or answer what an earlier one said.
Qso MakeQso(Alphabet alphabet, RandomSource& random) {
    const bool ru = alphabet == Alphabet::Russian;
    const Station a = DrawStation(alphabet, random);
    // Not const, because its name may be drawn again. Only the name changes; the rest of the
    // station stays as drawn.
    Station b = DrawStation(alphabet, random);
    // Two operators of one name could not tell whose name was sent.
    while (b.Name == a.Name) b.Name = Choose(Form(ru, kRuNames, kEnNames), random);
    // Each call takes one draw from the shared source, so the order of the Say lines below decides
    // what a seed produces.
    const auto say = [&](std::span<const Said> choices) { return Choose(choices, random); };

    Qso qso;
    qso.Caller = WrittenIn(alphabet, a.Call);
    qso.Answerer = WrittenIn(alphabet, b.Call);
    using T = QsoTopic;

    // The station given first is the speaker; the flag must be true exactly when that is a.
    OverWriter cq(alphabet, a, b, true);
    cq.Say(T::Call, {say(Form(ru, kRuCq, kEnCq))});
    qso.Overs.push_back(cq.Done());

    // The answer is only calls and prosigns, the same in both forms.
    OverWriter answer(alphabet, b, a, false);
    answer.Say(T::Call, {say(kEnAnswer)});
    qso.Overs.push_back(answer.Done());

    OverWriter first(alphabet, a, b, true);
    // The opening calls are a fixed part, so this phrase is never empty even if the drawn ones
    // are. C++ evaluates a braced list from left to right, which keeps the order of the draws
    // fixed. The Russian form has no address, so it takes one draw fewer.
    if (ru) first.Say(T::Call, {"{YOU} DE {ME}", say(kRuGreeting), say(kRuThanks)});
    else first.Say(T::Call, {"{YOU} DE {ME}", say(kEnGreeting), say(kEnAddress), say(kEnThanks)});
    first.Say(T::Rst, {say(Form(ru, kRuRst, kEnRst))});
    first.Say(T::Name, {say(Form(ru, kRuName, kEnName))});
    first.Say(T::Qth, {say(Form(ru, kRuQth, kEnQth))});
    first.Say(T::Call, {say(Form(ru, kRuOver, kEnOver))});
    qso.Overs.push_back(first.Done());

    OverWriter second(alphabet, b, a, false);
    // From here on the templates may use {OTHER}: a has sent its name in the over before. A
    // template with {OTHER} in an earlier over would use a name not yet heard.
    second.Say(T::Call, {"{YOU} DE {ME}", say(Form(ru, kRuReceived, kEnReceived)), say(Form(ru, kRuHello, kEnHello))});
    second.Say(T::Rst, {say(Form(ru, kRuRst, kEnRst))});
    second.Say(T::Name, {say(Form(ru, kRuName, kEnName))});
    second.Say(T::Qth, {say(Form(ru, kRuQth, kEnQth))});
    // The answerer tells its rig and weather here, and the caller replies with its own in the next
    // over.
    second.Say(T::Rig, {say(Form(ru, kRuRig, kEnRig))});
    second.Say(T::Weather, {say(Form(ru, kRuWeather, kEnWeather))});
    second.Say(T::Call, {say(Form(ru, kRuOver, kEnOver))});
    qso.Overs.push_back(second.Done());

    OverWriter third(alphabet, a, b, true);
    third.Say(T::Call, {"{YOU} DE {ME}", say(Form(ru, kRuRoger, kEnRoger))});
    third.Say(T::Rig, {say(Form(ru, kRuRig, kEnRig))});
    third.Say(T::Weather, {say(Form(ru, kRuWeather, kEnWeather))});
    // Joined as one phrase, so no break sign comes between the goodbye and the calls. The goodbye
    // tables hold no SK; it is added here.
    third.Say(T::SignOff, {say(Form(ru, kRuGoodbye, kEnGoodbye)), "{YOU} DE {ME} SK"});
    qso.Overs.push_back(third.Done());

    OverWriter last(alphabet, b, a, false);
    last.Say(T::Call, {"{YOU} DE {ME}"});
    // Here the SK is part of each choice in the tables, so a new choice must bring its own.
    last.Say(T::SignOff, {say(Form(ru, kRuLast, kEnLast))});
    qso.Overs.push_back(last.Done());
    return qso;
}

// Makes one item per contact. The seed is asked for once and all contacts draw on the same source
// in turn, so the count does not affect the contacts that come first.
MaterialText DrawQsos(int count, Alphabet alphabet, const SeedSource& seedSource) {
    MaterialText text;
    text.Material = Material::Qso;
    text.Alphabet = alphabet;
    text.Source = "generated contacts";
    RandomSource random(seedSource());
    // A negative count gives an empty text, and one above kMaxGroups is cut to it, without an
    // error.
    const int n = std::clamp(count, 0, kMaxGroups);
    // Just the flat text is kept; the topics, the speakers and the two calls of the Qso are
    // dropped here.
    for (int i = 0; i < n; ++i) text.Items.push_back(MakeQso(alphabet, random).Text());
    return text;
}

}  // namespace keyquill
