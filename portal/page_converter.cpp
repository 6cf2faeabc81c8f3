/*
 * Turns the text of an NF-e query page into an nfe::NfeData by reading the page from top to
 * bottom. nfeFromPage first turns each "\r\n" into kSeparator. It then cuts the text into sections
 * by their headings, in page order, and hands each section to a reader that picks values out by
 * label with ValorDoCampo and the search helpers of page_text.h. Items go to one of two readers,
 * chosen by the page's "Versão", and the last item's text also carries the totals. Values that
 * must be numbers or dates and are not stop the conversion through invalid, which throws
 * ConversionError.
 */
#include "portal/page_converter.h"

#include <cmath>
#include <initializer_list>

#include "portal/page_text.h"
#include "store/text.h"
#include "portal/pagina_para_xml.h"

namespace portal {

namespace {

using nfe::NfeData;
using nfe::NfeDate;

// Throws ConversionError naming the offending value; [[noreturn]] lets callers use it as a guard
// with no return after it.
[[noreturn]] void invalid(std::string_view value) { throw ConversionError("Conteúdo inválido. " + std::string(value)); }

// Amounts are held with four decimals; the unit values keep all of theirs.
double amount(std::string_view text) { return std::round(TextoParaValor(text) * 10000.0) / 10000.0; }

// True only for a non-empty run of the ASCII digits 0 to 9; a sign, blank or separator anywhere
// makes it false.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number, or nullopt when the text is not one (blanks around ignored).
std::optional<long long> wholeNumber(std::string_view text) {
    text = store::trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // At most nine digits, so std::stoll cannot overflow and the result fits the int its callers
    // cast it to. " -42 " gives -42, while "1234567890", "4a" and a lone sign (which leaves the
    // text empty) give nullopt.
    if (!allDigits(text) || text.size() > 9) return std::nullopt;
    const long long value = std::stoll(std::string(text));
    return negative ? -value : value;
}

// "integer, 0 if not a number".
int integerOrZero(std::string_view text) { return static_cast<int>(wholeNumber(text).value_or(0)); }

// "digits only, as an integer (0 if empty)"; more digits than an integer holds cannot be stored.
int digitsAsInteger(std::string_view value) {
    // Signs, dots and blanks are dropped first, so "12.345-678" is read as 12345678.
    const std::string digits = digitsOnly(value);
    if (digits.empty()) return 0;
    // Leading zeros do not count toward the nine-digit limit: "0001234567890" has ten significant
    // digits and throws, "000123" gives 123, and all zeros find no position and give 0.
    const std::size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 9) invalid(value);
    return static_cast<int>(std::stoll(digits));
}

// Twenty-nine days in February only in leap years: 2000 passes (divisible by 400), 1900 fails
// (divisible by 100 but not 400). The month is range-checked before it indexes kDays.
bool isRealDate(int year, int month, int day) {
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// "dd/mm/yyyy" (the regional short form); nullopt when the text is not such a date. A time
// after the date ("dd/mm/yyyy hh:mm:ss") is allowed and given back in moment.
std::optional<NfeDate> shortDate(std::string_view text, nfe::NfeDateTime* moment = nullptr) {
    text = store::trimmed(text);
    // The first ten characters must be laid out as "dd/mm/yyyy" with slashes at offsets 2 and 5;
    // anything shorter or laid out otherwise is not a date.
    if (text.size() < 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
    const std::string_view d = text.substr(0, 2), m = text.substr(3, 2), y = text.substr(6, 4);
    if (!allDigits(d) || !allDigits(m) || !allDigits(y)) return std::nullopt;
    // NfeDate is built year, month, day, so "05/03/2011" gives {2011, 3, 5}.
    const NfeDate date{std::stoi(std::string(y)), std::stoi(std::string(m)), std::stoi(std::string(d))};
    if (!isRealDate(date.year, date.month, date.day)) return std::nullopt;
    // Whatever follows the ten date characters must, once trimmed, be a time or nothing at all.
    std::string_view time = store::trimmed(text.substr(10));
    if (!time.empty()) {
        // "hh:mm" is required. Seconds are read only when ":ss" follows; otherwise moment->second
        // keeps the value it already had. "05/03/2011 14:07:09" sets 14, 7 and 9.
        if (time.size() < 5 || time[2] != ':' || !allDigits(time.substr(0, 2)) || !allDigits(time.substr(3, 2)))
            return std::nullopt;
        if (moment) {
            moment->hour = std::stoi(std::string(time.substr(0, 2)));
            moment->minute = std::stoi(std::string(time.substr(3, 2)));
            if (time.size() >= 8 && time[5] == ':' && allDigits(time.substr(6, 2)))
                moment->second = std::stoi(std::string(time.substr(6, 2)));
            // The range check happens only when moment is given; without it the time's digits are
            // checked for form only.
            if (moment->hour > 23 || moment->minute > 59 || moment->second > 59) return std::nullopt;
        }
    }
    // The date goes into moment only after every check has passed.
    if (moment) moment->date = date;
    return date;
}

// The emission date: characters 1-2 the day, 4-5 the month, 7-10 the year. Empty is the empty
// date; anything that is not a real date stops the conversion.
NfeDate emissionDate(const std::string& value) {
    // An empty value gives the default NfeDate instead of throwing.
    if (value.empty()) return {};
    // Positions are 1-based characters, not bytes, so "15/04/2010" gives "15", "04" and "2010";
    // the characters at positions 3 and 6 are not checked.
    const std::string day = characters(value, 1, 2), month = characters(value, 4, 2), year = characters(value, 7, 4);
    // "2010-04-15" stops the conversion here, because its month slice is "0-".
    if (!allDigits(day) || !allDigits(month) || !allDigits(year)) invalid(value);
    const NfeDate date{std::stoi(year), std::stoi(month), std::stoi(day)};
    if (!isRealDate(date.year, date.month, date.day)) invalid(value);
    return date;
}

// A code of an enumerated element: kept when it is one of the layout's, else the default.
std::string code(const std::string& value, std::initializer_list<const char*> codes, const char* fallback) {
    // The comparison is exact: with codes {"0","1","2"}, the value "1" is kept, while "01", "1 "
    // or "" give the fallback.
    for (const char* c : codes)
        if (value == c) return value;
    return fallback;
}

// "Endereço": before the first comma the street, the 10 characters after it the number; without
// a comma no street and the first 10 characters.
void readAddress(const std::string& value, nfe::NfeAddress& address) {
    // "Rua A, 123 fundos" gives xLgr "Rua A" and nro " 123 fundo": the ten characters start right
    // after the comma, blank included.
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        // Cleared so that a street left in address from earlier does not survive an address
        // without a comma.
        address.xLgr.clear();
        address.nro = characters(value, 1, 10);
    } else {
        address.xLgr = value.substr(0, comma);
        address.nro = characters(value.substr(comma + 1), 1, 10);
    }
}

// The item number enclosed by separators; the numbered list uses it both to find where an item
// begins and as the label of its description.
std::string marker(int n) { return std::string(kSeparator) + std::to_string(n) + std::string(kSeparator); }

// The text after the next separator up to the following one, and text moved past that first separator.
std::string nextCell(std::string& text) {
    // Writing the separator as S, "xSqtySunS" gives "qty" and leaves "qtySunS", so the next call
    // gives "un"; text before the first separator is skipped.
    const std::size_t at = text.find(kSeparator);
    // With no separator left, text is emptied, so every later call also returns "".
    if (at == std::string::npos) {
        text.clear();
        return {};
    }
    const std::string after = text.substr(at + kSeparator.size());
    const std::size_t end = after.find(kSeparator);
    // A cell with no closing separator after it comes back empty, though text still moves past the
    // opening separator.
    std::string cell = end == std::string::npos ? std::string() : std::string(store::trimmed(after.substr(0, end)));
    text = after;
    return cell;
}

// The text up to the next separator, and text moved past it (to the end when there is none).
std::string takeCell(std::string& text) {
    // Unlike nextCell, this returns the untrimmed text before the first separator: "1SaSb" gives
    // "1" and leaves "aSb".
    const std::size_t end = text.find(kSeparator);
    if (end == std::string::npos) {
        std::string cell = text;
        text.clear();
        return cell;
    }
    std::string cell = text.substr(0, end);
    // The separator is erased too, so a text that begins with one gives "" and still shrinks; the
    // loops that call this therefore always end.
    text.erase(0, end + kSeparator.size());
    return cell;
}

// Counts the characters of UTF-8 text by skipping continuation bytes (10xxxxxx): "ção" is five
// bytes and three characters.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The text after heading and skip more characters; "" when the heading is absent.
std::string afterHeading(std::string_view text, std::string_view heading, std::size_t skip) {
    // The cut skips the trimmed heading's byte length, the same label findFolded matched, and then
    // skip further characters counted as characters.
    const std::size_t at = findFolded(text, heading);
    if (at == std::string_view::npos) return {};
    return std::string(dropCharacters(text.substr(at + store::trimmed(heading).size()), skip));
}

// Reads the item's ICMS box. The origin is one character and the tax situation three; each is kept
// only when it is in the list, otherwise "0" and "" respectively.
void readIcms(const std::string& itemText, nfe::NfeIcms& icms) {
    icms.orig = code(ValorDoCampo(itemText, "Origem da Mercadoria", 1), {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, "0");
    icms.CST = code(ValorDoCampo(itemText, "Tributação do ICMS", 3),
                    {"00", "10", "20", "30", "40", "41", "50", "51", "60", "70", "90", "101", "102", "103", "201", "202",
                     "203", "300", "400", "500", "900"},
                    "");
    // Values are looked up only from the exact "Modalidade" on, so same-named labels earlier in
    // the item's text are not taken.
    const std::string_view values = fromExact(itemText, "Modalidade");
    // Code "70" shows a reduced base and the ST margin under a label set of its own; every other
    // code uses the Normal/ST labels.
    if (icms.CST == "70") {
        icms.pRedBC = amount(ValorDoCampo(values, "Percentual Redução de BC do ICMS Normal"));
        icms.vBC = amount(ValorDoCampo(values, "Base de Cálculo"));
        icms.pICMS = amount(ValorDoCampo(values, "Alíquota"));
        // "Valor" and the ST labels are searched from "Alíquota" on, so a "Valor" before the rate
        // cannot be taken for the ICMS value.
        const std::string_view rest = fromExact(values, "Alíquota");
        icms.vICMS = amount(ValorDoCampo(rest, "Valor"));
        icms.pMVAST = amount(ValorDoCampo(rest, "Percentual da Margen de Valor Adicionado do ICMS ST"));
        icms.pRedBCST = amount(ValorDoCampo(rest, "Percentual da Redução de BC do ICMS ST"));
        icms.vBCST = amount(ValorDoCampo(rest, "Valor da BC do ICMS ST"));
        icms.pICMSST = amount(ValorDoCampo(rest, "Alíquota do Imposto do ICMS ST"));
        icms.vICMSST = amount(ValorDoCampo(rest, "Valor do ICMS ST"));
    } else {
        icms.vBC = amount(ValorDoCampo(values, "Base de Cálculo do ICMS Normal"));
        icms.pICMS = amount(ValorDoCampo(values, "Alíquota ICMS Normal"));
        const std::string_view rest = fromExact(values, "Alíquota ICMS Normal");
        icms.vICMS = amount(ValorDoCampo(rest, "Valor do ICMS Normal"));
        icms.vBCST = amount(ValorDoCampo(rest, "Base de Cálculo do ICMS ST"));
        icms.pICMSST = amount(ValorDoCampo(rest, "Alíquota do ICMS ST"));
        icms.vICMSST = amount(ValorDoCampo(rest, "Valor do ICMS ST"));
    }
}

void readIpi(std::string_view text, nfe::NfeIpi& ipi) {
    // Called only once the caller has seen the IPI heading, so present is set unconditionally.
    ipi.present = true;
    ipi.cEnq = ValorDoCampo(text, "Código de Enquadramento");
    ipi.vBC = amount(ValorDoCampo(text, "Base de Cálculo"));
    ipi.pIPI = amount(ValorDoCampo(text, "Alíquota"));
    ipi.vIPI = amount(ValorDoCampo(text, "Valor IPI"));
    ipi.CST = ValorDoCampo(text, "CST", 2);
}

// The product's own data, by label (the same labels in every layout of the page).
void readProductLabels(const std::string& t, nfe::NfeItem& item, bool allOfThem) {
    // Quantities and amounts go through amount, but the unit values below use TextoParaValor alone
    // and keep every decimal the page shows.
    item.cProd = ValorDoCampo(t, "Código do Produto");
    item.NCM = ValorDoCampo(t, "Código NCM");
    item.CFOP = ValorDoCampo(t, "CFOP");
    item.vFrete = amount(ValorDoCampo(t, "Valor Total do Frete"));
    item.cEAN = ValorDoCampo(t, "Código EAN Comercial");
    item.qCom = amount(ValorDoCampo(t, "Quantidade Comercial"));
    item.cEANTrib = ValorDoCampo(t, "Código EAN Tributável");
    item.uTrib = ValorDoCampo(t, "Unidade Tributável");
    item.qTrib = amount(ValorDoCampo(t, "Quantidade Tributável"));
    item.vUnCom = TextoParaValor(ValorDoCampo(t, "Valor unitário de comercialização"));
    item.vUnTrib = TextoParaValor(ValorDoCampo(t, "Valor unitário de tributação"));
    // Discount and other expenses are read only for the numbered list; labelledItem passes false.
    if (!allOfThem) return;
    item.vDesc = amount(ValorDoCampo(t, "Valor do Desconto"));
    item.vOutro = amount(ValorDoCampo(t, "Outras despesas acessórias"));
}

int vehicleYear(const std::string& value) {
    // An empty or non-numeric year stops the conversion instead of becoming 0.
    const auto year = wholeNumber(value);
    if (!year) invalid(value);
    return static_cast<int>(*year);
}

// One item of the numbered list (layout versions "2.00" and "XML2.00").
nfe::NfeItem listItem(int n, const std::string& itemText) {
    nfe::NfeItem item;
    // The number is the position the caller gives, which is also the marker searched for.
    item.nItem = n;
    item.xProd = ValorDoCampo(itemText, marker(n));
    // Quantity, unit and value are the next three separated cells after the first seven
    // characters, in the order of the list's columns.
    std::string cells(dropCharacters(itemText, 7));
    item.qCom = amount(nextCell(cells));
    item.uCom = nextCell(cells);
    item.vProd = amount(nextCell(cells));
    readProductLabels(itemText, item, true);
    // Vehicle data is read only when a chassis is shown; both years must then be whole numbers, or
    // the conversion stops.
    if (!ValorDoCampo(itemText, "Chassi do veículo").empty()) {
        nfe::NfeVehicleProduct v;
        v.chassi = ValorDoCampo(itemText, "Chassi do veículo");
        v.cCor = ValorDoCampo(itemText, "Cor");
        v.xCor = ValorDoCampo(itemText, "Descrição da cor");
        v.nSerie = ValorDoCampo(itemText, "Serial (Série)");
        v.tpComb = ValorDoCampo(itemText, "Tipo de Combustível");
        v.nMotor = ValorDoCampo(itemText, "Número de Motor");
        v.anoMod = vehicleYear(ValorDoCampo(itemText, "Ano Modelo de Fabricação"));
        v.anoFab = vehicleYear(ValorDoCampo(itemText, "Ano de Fabricação"));
        item.veicProd = v;
    }
    // ICMS is read for every item; IPI only when its heading carries a value.
    readIcms(itemText, item.icms);
    if (!ValorDoCampo(itemText, "|&|IMPOSTO SOBRE PRODUTOS INDUSTRIALIZADOS |&|").empty())
        readIpi(fromExact(itemText, "|&|IMPOSTO SOBRE PRODUTOS INDUSTRIALIZADOS|&|"), item.ipi);
    return item;
}

// One item of the older layouts, where each item repeats the table's labels with its values.
nfe::NfeItem labelledItem(int n, const std::string& t) {
    nfe::NfeItem item;
    // A missing, non-numeric or non-positive "Num." falls back to the item's position n.
    item.nItem = integerOrZero(ValorDoCampo(t, "Num."));
    if (item.nItem <= 0) item.nItem = n;
    item.xProd = ValorDoCampo(t, "Descrição");
    item.qCom = amount(ValorDoCampo(t, "Qtd."));
    item.uCom = ValorDoCampo(t, "Unidade Comercial");
    item.vProd = amount(ValorDoCampo(t, "Valor(R$)"));
    // false: this layout shows no discount or other expenses per item.
    readProductLabels(t, item, false);
    item.icms.orig = code(ValorDoCampo(t, "Origem da Mercadoria", 1), {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, "0");
    // These layouts show a two-character situation, so only the two-digit codes are accepted.
    item.icms.CST = code(ValorDoCampo(t, "Tributação do ICMS", 2),
                         {"00", "10", "20", "30", "40", "41", "50", "51", "60", "70", "90"}, "");
    item.icms.vBC = amount(ValorDoCampo(t, "Base de Cálculo do ICMS Normal"));
    item.icms.pICMS = amount(ValorDoCampo(t, "Alíquota do ICMS Normal"));
    item.icms.vICMS = amount(ValorDoCampo(t, "Valor do ICMS Normal"));
    // The IPI's labels are read from its own box on, so the ICMS's "Base de Cálculo" is not taken.
    const std::size_t ipiAt = findFolded(t, "Código de Enquadramento");
    if (ipiAt != std::string_view::npos) {
        const std::string_view ipi = std::string_view(t).substr(ipiAt);
        item.ipi.present = true;
        item.ipi.cEnq = ValorDoCampo(ipi, "Código de Enquadramento");
        item.ipi.vBC = amount(ValorDoCampo(ipi, "Base de Cálculo"));
        item.ipi.pIPI = amount(ValorDoCampo(ipi, "Alíquota"));
        item.ipi.vIPI = amount(ValorDoCampo(ipi, "Valor"));
        item.ipi.CST = ValorDoCampo(ipi, "CST", 2);
    }
    return item;
}

// Items of the numbered list; returns the last item's text (where the totals are).
std::string readListItems(const std::string& productsText, NfeData& nfe) {
    // From the 88th character on: past the 87 of the table heading.
    std::string list(dropCharacters(productsText, 87));
    // Every marker from 1 to 990 found in the list is counted; the items are then taken as 1 to
    // count.
    int count = 0;
    for (int n = 1; n <= 990; ++n)
        if (list.find(marker(n)) != std::string::npos) ++count;
    std::string itemText;
    for (int n = 1; n <= count; ++n) {
        // Each item's text runs up to the next item's marker. The last item takes all that is left
        // of list, which is why its text also holds the totals.
        itemText = n < count ? SecaoAntesDe(marker(n + 1), list, list) : list;
        nfe.det.push_back(listItem(n, itemText));
    }
    // "" when no marker was found.
    return itemText;
}

// Items of the older layouts: each from one "Num." label to the next.
std::string readLabelledItems(const std::string& productsText, NfeData& nfe) {
    // starts collects the offset of every folded "Num.". The search resumes 4 bytes on, the length
    // of "Num.", so no label is found twice. Offsets 0, 120 and 250 give the items [0,120),
    // [120,250) and [250,end).
    std::vector<std::size_t> starts;
    for (std::size_t at = findFolded(productsText, "Num."); at != std::string_view::npos;) {
        starts.push_back(at);
        const std::size_t next = findFolded(std::string_view(productsText).substr(at + 4), "Num.");
        at = next == std::string_view::npos ? next : at + 4 + next;
    }
    std::string itemText;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The position i + 1 is used as the item number only when the item's own "Num." cannot be
        // read.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : productsText.size();
        itemText = productsText.substr(starts[i], end - starts[i]);
        nfe.det.push_back(labelledItem(static_cast<int>(i) + 1, itemText));
    }
    // The last item's text, or "" when there is no "Num." at all.
    return itemText;
}

// layout200 changes only the product and discount labels. Everything is searched from the exact
// "Totais" on, or in the whole text when that heading is absent.
void readTotals(std::string_view text, bool layout200, nfe::NfeTotals& t) {
    const std::string_view totals = fromExact(text, "Totais");
    t.vBC = amount(ValorDoCampo(totals, "Base de Cálculo ICMS"));
    t.vICMS = amount(ValorDoCampo(totals, "Valor do ICMS"));
    t.vBCST = amount(ValorDoCampo(totals, "Base de Cálculo ICMS ST"));
    t.vST = amount(ValorDoCampo(totals, "Valor ICMS Substituição"));
    t.vProd = amount(ValorDoCampo(totals, layout200 ? "Valor Total dos Produtos" : "Valor dos Produtos"));
    t.vFrete = amount(ValorDoCampo(totals, "Valor do Frete"));
    t.vSeg = amount(ValorDoCampo(totals, "Valor do Seguro"));
    t.vOutro = amount(ValorDoCampo(totals, "Outras Despesas Acessórias"));
    t.vIPI = amount(ValorDoCampo(totals, "Valor Total do IPI"));
    t.vNF = amount(ValorDoCampo(totals, "Valor Total da NFe"));
    t.vDesc = amount(ValorDoCampo(totals, layout200 ? "Valor Total dos Descontos" : "Valor dos Descontos"));
    t.vII = amount(ValorDoCampo(totals, "Valor do II"));
    t.vPIS = amount(ValorDoCampo(totals, "Valor do PIS"));
    t.vCOFINS = amount(ValorDoCampo(totals, "Valor da COFINS"));
}

void readTransport(const std::string& t, nfe::NfeTransport& transp) {
    // An unknown or missing freight mode becomes "9".
    transp.modFrete = code(ValorDoCampo(t, "Modalidade do Frete", 1), {"0", "1", "2", "9"}, "9");
    transp.transporta.CNPJCPF = digitsOnly(ValorDoCampo(t, "CNPJ"));
    transp.transporta.xNome = ValorDoCampo(t, "Razão Social / Nome");
    transp.transporta.IE = ValorDoCampo(t, "Inscrição Estadual");
    transp.transporta.xEnder = ValorDoCampo(t, "Endereço Completo");
    transp.transporta.xMun = ValorDoCampo(t, "Município");
    transp.transporta.UF = ValorDoCampo(t, "UF");
    transp.veicTransp.placa = ValorDoCampo(t, "Placa");
    transp.veicTransp.UF = ValorDoCampo(t, "UF");
    // A volume is recorded only when a "VOLUMES" heading is present; its quantity becomes 0 when
    // it is not a whole number.
    if (findFolded(t, "VOLUMES") != std::string_view::npos) {
        nfe::NfeVolume vol;
        vol.qVol = integerOrZero(ValorDoCampo(t, "Quantidade"));
        vol.esp = ValorDoCampo(t, "Espécie");
        vol.marca = ValorDoCampo(t, "Marca");
        vol.nVol = ValorDoCampo(t, "Numeração");
        vol.pesoL = amount(ValorDoCampo(t, "Peso Líquido"));
        vol.pesoB = amount(ValorDoCampo(t, "Peso Bruto"));
        transp.vol = vol;
    }
}

void readDuplicates(const std::string& billing, nfe::NfeBilling& cobr) {
    // Without a "DUPLICATAS" heading, no duplicate is added.
    if (findFolded(billing, "DUPLICATAS") == std::string_view::npos) return;
    // The list starts 3 characters past the "DUPLICATAS" heading and then 4 characters past the
    // "VALOR" column heading.
    std::string list = afterHeading(afterHeading(billing, "DUPLICATAS", 3), "VALOR", 4);
    // Each pass takes three cells: number, due date and value. Four or fewer characters left count
    // as the end. A due date that is not dd/mm/yyyy becomes the empty date.
    while (characterCount(list) > 4) {
        nfe::NfeDuplicate dup;
        dup.nDup = takeCell(list);
        dup.dVenc = shortDate(takeCell(list)).value_or(NfeDate{});
        dup.vDup = amount(takeCell(list));
        cobr.dup.push_back(dup);
    }
}

void readObservations(const std::string& section, nfe::NfeAdditionalInfo& info) {
    // Same scheme as readDuplicates, with two cells per row: the field name and its text.
    if (findFolded(section, "OBSERVAÇÕES DO CONTRIBUINTE") == std::string_view::npos) return;
    std::string list = afterHeading(afterHeading(section, "OBSERVAÇÕES DO CONTRIBUINTE", 3), "TEXTO", 4);
    while (characterCount(list) > 4) {
        nfe::NfeObservation obs;
        obs.xCampo = takeCell(list);
        obs.xTexto = takeCell(list);
        info.obsCont.push_back(obs);
    }
}

// The value after heading and 4 more characters, up to the next separator.
std::string complementaryInfo(const std::string& text, std::string_view heading) {
    // Gives "" when the heading is absent or when no separator ends the value.
    if (findFolded(text, heading) == std::string_view::npos) return {};
    const std::string after = afterHeading(text, heading, 4);
    const std::size_t end = after.find(kSeparator);
    return end == std::string::npos ? std::string() : after.substr(0, end);
}

}  // namespace

NfeData nfeFromPage(const std::string& pageText) {
    NfeData nfe;
    std::string rest;
    rest.reserve(pageText.size());
    // The page's "\r\n" line breaks become kSeparator so that every helper works on one string; a
    // lone "\r" or "\n" is kept as it is.
    for (std::size_t at = 0; at < pageText.size();) {
        if (pageText.compare(at, 2, "\r\n") == 0) {
            rest += kSeparator;
            at += 2;
        } else {
            rest += pageText[at++];
        }
    }

    // Header.
    std::string section = SecaoAntesDe("Dados da NF-e", rest, rest);
    const std::string keyValue = ValorDoCampo(section, "Chave de acesso");
    const std::string key = digitsOnly(keyValue);
    // The id and the protocol's key are both the digits of the access key.
    nfe.id = key;
    nfe.ide.nNF = digitsAsInteger(ValorDoCampo(section, "Número NF-e"));
    nfe.protocol.chNFe = digitsOnly(ValorDoCampo(section, "Chave de acesso"));
    const std::string version = ValorDoCampo(section, "Versão");
    // cNF is up to eight digits from the 36th on, or "" when the key has 35 digits or fewer.
    nfe.ide.cNF = key.size() > 35 ? key.substr(35, 8) : std::string();

    // The invoice's box: up to the issuer's.
    section = SecaoAntesDe("EMITENTE", rest, rest);
    // An emission date that is present but not a real dd/mm/yyyy date stops the conversion here.
    nfe.ide.dEmi = emissionDate(ValorDoCampo(section, "Data de emissão"));
    nfe.total.vNF = amount(ValorDoCampo(section, "Valor Total da Nota Fiscal"));
    // The model comes from digits 21-22 of the key and the series from 23-25; with fewer than 23
    // digits, the conversion stops and names the whole key value.
    if (key.size() < 23) invalid(keyValue);  // model and series are read from the key
    nfe.ide.mod = std::stoi(key.substr(20, 2));
    nfe.ide.serie = std::stoi(key.substr(22, 3));

    // The issuer's box.
    section = SecaoAntesDe("DESTINATÁRIO", rest, rest);
    // Name, CNPJ, IE and UF are assigned again from the issuer's tab below, empty values included,
    // so the tab's values are the ones kept.
    nfe.emit.CNPJCPF = digitsOnly(ValorDoCampo(section, "CNPJ"));
    nfe.emit.xNome = ValorDoCampo(section, "Nome/Razão Social");
    nfe.emit.IE = lettersAndDigits(ValorDoCampo(section, "Inscrição Estadual"));
    nfe.emit.ender.UF = ValorDoCampo(section, "UF");

    // The recipient's box.
    section = SecaoAntesDe("EMISSÃO", rest, rest);
    // As with the issuer, the recipient's tab below assigns name, CNPJ, IE and UF again.
    nfe.dest.CNPJCPF = digitsOnly(ValorDoCampo(section, "CNPJ"));
    nfe.dest.xNome = ValorDoCampo(section, "Nome/Razão Social");
    nfe.dest.IE = lettersAndDigits(ValorDoCampo(section, "Inscrição Estadual"));
    nfe.dest.ender.UF = ValorDoCampo(section, "UF");

    // The issue box.
    section = SecaoAntesDe("Dados do Emitente", rest, rest);
    // Each coded field keeps only a listed code and otherwise takes its fallback, so a missing
    // value becomes "0" or "1" rather than empty.
    nfe.ide.procEmi = code(ValorDoCampo(section, "Processo", 1), {"0", "1", "2", "3"}, "0");
    nfe.ide.verProc = ValorDoCampo(section, "Versão do Processo");
    nfe.ide.tpEmis = code(ValorDoCampo(section, "Tipo de Emissão", 1), {"1", "2", "3", "4", "5", "6", "7"}, "1");
    nfe.ide.finNFe = code(ValorDoCampo(section, "Finalidade", 1), {"1", "2", "3"}, "1");
    nfe.ide.natOp = ValorDoCampo(section, "Natureza da Operação");
    nfe.ide.tpNF = code(ValorDoCampo(section, "Tipo da Operação", 1), {"0", "1"}, "1");
    nfe.ide.indPag = code(ValorDoCampo(section, "Forma de Pagamento", 1), {"0", "1", "2"}, "0");
    nfe.protocol.digVal = ValorDoCampo(section, "Digest Value da NF-e");
    nfe.protocol.nProt = ValorDoCampo(section, "Protocolo");
    // dhRecbto starts empty. The result of shortDate is not checked, so dhRecbto holds only what
    // shortDate wrote into it.
    nfe.protocol.dhRecbto = {};
    shortDate(ValorDoCampo(section, "Data/Hora"), &nfe.protocol.dhRecbto);

    // The issuer's tab.
    section = SecaoAntesDe("Dados do destinatário", rest, rest);
    {
        nfe::NfeAddress& a = nfe.emit.ender;
        nfe.emit.xNome = ValorDoCampo(section, "Nome / Razão Social");
        nfe.emit.xFant = ValorDoCampo(section, "Nome Fantasia");
        nfe.emit.CNPJCPF = digitsOnly(ValorDoCampo(section, "CNPJ"));
        readAddress(ValorDoCampo(section, "Endereço"), a);
        a.xBairro = ValorDoCampo(section, "Bairro/Distrito");
        a.CEP = digitsAsInteger(ValorDoCampo(section, "CEP"));
        // "Município" is read three ways: with a length of 7 for the municipality code, with a
        // length of 2 for the state code, and as 60 characters from the 10th for the name. A code
        // that is not a whole number becomes 0.
        a.cMun = integerOrZero(ValorDoCampo(section, "Município", 7));
        nfe.ide.cUF = integerOrZero(ValorDoCampo(section, "Município", 2));
        a.xMun = characters(ValorDoCampo(section, "Município"), 10, 60);
        a.fone = lettersAndDigits(ValorDoCampo(section, "Fone/Fax"));
        a.UF = ValorDoCampo(section, "UF");
        // The country code becomes 1058 when it is not a whole number, the same code the page
        // writer shows when cPais is absent.
        a.cPais = static_cast<int>(wholeNumber(ValorDoCampo(section, "País", 4)).value_or(1058));
        a.xPais = characters(ValorDoCampo(section, "País"), 8, 60);
        nfe.emit.IE = lettersAndDigits(ValorDoCampo(section, "Inscrição Estadual"));
        nfe.ide.cMunFG = integerOrZero(ValorDoCampo(section, "Município da Ocorrência do Fato Gerador do ICMS"));
    }

    // The recipient's tab.
    section = SecaoAntesDe("Dados dos Produtos e Serviços", rest, rest);
    // Kept so readTotals has text to search when no item is found.
    const std::string recipientTab = section;
    {
        nfe::NfeAddress& a = nfe.dest.ender;
        nfe.dest.xNome = ValorDoCampo(section, "Nome / Razão social");
        nfe.dest.CNPJCPF = digitsOnly(ValorDoCampo(section, "CNPJ/CPF"));
        nfe.dest.CNPJCPF = digitsOnly(ValorDoCampo(section, "CNPJ"));
        readAddress(ValorDoCampo(section, "Endereço"), a);
        a.xBairro = ValorDoCampo(section, "Bairro / Distrito");
        a.CEP = digitsAsInteger(ValorDoCampo(section, "CEP"));
        a.cMun = integerOrZero(ValorDoCampo(section, "Município", 7));
        a.xMun = characters(ValorDoCampo(section, "Município"), 10, 60);
        a.fone = lettersAndDigits(ValorDoCampo(section, "Fone/Fax"));
        a.UF = ValorDoCampo(section, "UF");
        a.cPais = static_cast<int>(wholeNumber(ValorDoCampo(section, "País", 4)).value_or(1058));
        a.xPais = characters(ValorDoCampo(section, "País"), 8, 60);
        nfe.dest.IE = lettersAndDigits(ValorDoCampo(section, "Inscrição estadual"));
    }

    // Products, then the totals that follow them.
    std::string untouched = rest;
    const std::string productsText = SecaoAntesDe("Dados do Transporte", rest, untouched);
    // "2.00" and "XML2.00" pages list items under numbered markers; every other version repeats
    // the labels for each item.
    const bool numberedList = version == "2.00" || version == "XML2.00";
    std::string lastItemText = numberedList ? readListItems(productsText, nfe) : readLabelledItems(productsText, nfe);
    // Only "2.00" selects the "Valor Total dos..." total labels; "XML2.00" uses the shorter ones.
    readTotals(nfe.det.empty() ? recipientTab : lastItemText, version == "2.00", nfe.total);

    // Transport: from "Dados do Transporte" to "Dados de Cobrança".
    rest = std::string(fromFolded(rest, "Dados do Transporte"));
    std::string billingOn;
    const std::string transport = SecaoAntesDe("Dados de Cobrança", rest, billingOn);
    readTransport(transport, nfe.transp);

    // Billing: from "Dados do Transporte" to "Informações Adicionais", only with a transport section.
    section = SecaoAntesDe("Informações Adicionais", rest, rest);
    // Billing is set only when the transport section has text; otherwise nfe.cobr keeps its
    // default.
    if (!transport.empty()) {
        nfe::NfeBilling cobr;
        cobr.nFat = ValorDoCampo(section, "Número");
        cobr.vOrig = amount(ValorDoCampo(section, "Valor Original"));
        cobr.vDesc = amount(ValorDoCampo(section, "Valor Desconto"));
        cobr.vLiq = amount(ValorDoCampo(section, "Valor Líquido"));
        readDuplicates(section, cobr);
        nfe.cobr = cobr;
    }

    // Additional information and the taxpayer's observations.
    nfe.infAdic.infAdFisco = complementaryInfo(rest, "INFORMAÇÕES COMPLEMENTARES DE INTERESSE DO FISCO");
    nfe.infAdic.infCpl = complementaryInfo(rest, "INFORMAÇÕES COMPLEMENTARES DE INTERESSE DO CONTRIBUINTE");
    section = SecaoAntesDe("Dados de Nota Fiscal Avulsa", rest, rest);
    readObservations(section, nfe.infAdic);
    return nfe;
}

}  // namespace portal
