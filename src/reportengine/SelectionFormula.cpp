/*
 * Translates a user's selection formula into an SQL condition with positional '?' parameters and
 * their values. Lexer turns the text into tokens that carry 1-based positions, ending with an End
 * token. Parser builds a typed tree by recursive descent (Or, then And, then Not, then one
 * comparison or range, then primaries), checking operand types and folding date functions over
 * constants. SqlWriter walks that tree, appending SQL text and bound values in the same order. Any
 * error is thrown as FormulaFault and becomes a single failure message with its position in
 * translateSelectionFormula.
 */
#include "reportengine/SelectionFormula.h"

#include "reportengine/ReportColumns.h"
#include "store/Weighings.h"

#include <QDateTime>
#include <QVariant>

#include <cmath>
#include <memory>
#include <vector>

// Exclusive upper bound for the stored moments of a day: normally the start of the next day, but
// for the last day of year 9999 it is the day followed by a 24:00:00 time text.
QString storedDayEnd(const QDate& day) {
    const QDate next = day.addDays(1);
    if (next.year() <= 9999)
        return StoredDayStart(next);
    // A five-digit year would sort before every four-digit one; this text
    // sorts after every moment of the day and before nothing later.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 24:00:00");
}

// Wraps a value in single quotes and doubles any quote inside, so it's becomes 'it''s'; readQuoted
// reads that doubling back, and describe uses this to show text tokens in error messages.
QString formulaTextLiteral(const QString& value) {
    QString text = value;
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

namespace {

// ---------------------------------------------------------------- tokens

enum class Tok { End, Field, Text, Number, Name, LParen, RParen, Comma, Minus, Op };

struct Token {
    Tok kind = Tok::End;
    QString text; // field reference, text value, name or operator
    double number = 0;
    // Reported in FormulaFault and in the failure text.
    int pos = 0; // 1-based position in the formula
};

// Thrown inside the parser only; translateSelectionFormula turns it into the
// error text.
struct FormulaFault {
    // Position of the offending token, counted as in Token::pos.
    int pos;
    QString what;
};

class Lexer {
public:
    explicit Lexer(const QString& text) : m_text(text) {}

    // Lexes the whole formula before any parsing, so a bad character anywhere is reported before a
    // syntax error that comes earlier. A field token is everything up to the next '}', trimmed,
    // with no nesting. A minus is its own token, so negative numbers are built by parsePrimary.
    std::vector<Token> run() {
        std::vector<Token> tokens;
        for (;;) {
            skipBlanks();
            Token token;
            token.pos = m_i + 1;
            if (m_i >= m_text.size()) {
                tokens.push_back(token);
                return tokens;
            }
            const QChar c = m_text.at(m_i);
            if (c == QLatin1Char('{')) {
                const int close = m_text.indexOf(QLatin1Char('}'), m_i + 1);
                if (close < 0)
                    throw FormulaFault{token.pos,
                                       QStringLiteral("kurung kurawal penutup \"}\" tidak ada")};
                token.kind = Tok::Field;
                token.text = m_text.mid(m_i + 1, close - m_i - 1).trimmed();
                m_i = close + 1;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                token.kind = Tok::Text;
                token.text = readQuoted(c, token.pos);
            } else if (c.isDigit()) {
                token.kind = Tok::Number;
                const int start = m_i;
                while (m_i < m_text.size() && m_text.at(m_i).isDigit())
                    ++m_i;
                // A fraction is taken only when a digit follows the dot: "3.5" is one number,
                // while "3." lexes 3 and then fails on the unknown '.'.
                if (m_i + 1 < m_text.size() && m_text.at(m_i) == QLatin1Char('.') &&
                    m_text.at(m_i + 1).isDigit()) {
                    ++m_i;
                    while (m_i < m_text.size() && m_text.at(m_i).isDigit())
                        ++m_i;
                }
                token.text = m_text.mid(start, m_i - start);
                token.number = token.text.toDouble();
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                token.kind = Tok::Name;
                const int start = m_i;
                while (m_i < m_text.size() &&
                       (m_text.at(m_i).isLetterOrNumber() || m_text.at(m_i) == QLatin1Char('_')))
                    ++m_i;
                token.text = m_text.mid(start, m_i - start);
            } else if (c == QLatin1Char('(')) {
                token.kind = Tok::LParen;
                ++m_i;
            } else if (c == QLatin1Char(')')) {
                token.kind = Tok::RParen;
                ++m_i;
            } else if (c == QLatin1Char(',')) {
                token.kind = Tok::Comma;
                ++m_i;
            } else if (c == QLatin1Char('-')) {
                token.kind = Tok::Minus;
                ++m_i;
            } else if (c == QLatin1Char('=')) {
                token.kind = Tok::Op;
                token.text = QStringLiteral("=");
                ++m_i;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
                // Accepts <, >, <=, >= and <>; a lone '=' is handled above, so these and "=" are
                // the only operator texts the parser can see.
                token.kind = Tok::Op;
                token.text = c;
                ++m_i;
                if (m_i < m_text.size()) {
                    const QChar next = m_text.at(m_i);
                    if (next == QLatin1Char('=') ||
                        (c == QLatin1Char('<') && next == QLatin1Char('>'))) {
                        token.text += next;
                        ++m_i;
                    }
                }
            } else {
                throw FormulaFault{token.pos, QStringLiteral("tanda \"%1\" tidak dikenal").arg(c)};
            }
            tokens.push_back(token);
        }
    }

private:
    void skipBlanks() {
        while (m_i < m_text.size() && m_text.at(m_i).isSpace())
            ++m_i;
    }

    // Either quote character opens a text, and only the same character closes it; doubling that
    // character gives one literal quote, so 'a''b' reads as a'b while a double quote inside single
    // quotes is kept as is. pos is the opening quote's position, used when the closing one is
    // missing.
    QString readQuoted(QChar quote, int pos) {
        QString value;
        ++m_i;
        for (;;) {
            if (m_i >= m_text.size())
                throw FormulaFault{pos, QStringLiteral("tanda kutip penutup tidak ada")};
            const QChar c = m_text.at(m_i++);
            if (c == quote) {
                if (m_i < m_text.size() && m_text.at(m_i) == quote) {
                    value += quote;
                    ++m_i;
                    continue;
                }
                return value;
            }
            value += c;
        }
    }

    // Only a reference: the lexed string must outlive the Lexer, which it does in
    // translateSelectionFormula.
    const QString& m_text;
    int m_i = 0;
};

// ---------------------------------------------------------------- tree

enum class Type { Text, Number, DateTime, Date, Boolean };

// Names of the types for error messages.
QString typeName(Type type) {
    switch (type) {
    case Type::Text:
        return QStringLiteral("teks");
    case Type::Number:
        return QStringLiteral("angka");
    case Type::DateTime:
        return QStringLiteral("tanggal dan jam");
    case Type::Date:
        return QStringLiteral("tanggal");
    case Type::Boolean:
        return QStringLiteral("syarat");
    }
    return {};
}

enum class Kind {
    Column,   // a field of the table
    DatePart, // Year/Month/Day of a date field
    DayOf,    // the day of a date field (Date(f), DateTime(Year(f),Month(f),Day(f)))
    Constant, // text, number, date, date and time, True/False
    Compare,  // a op b
    Range,    // a In b To c
    And,      // a And b
    Or,       // a Or b
    Not,      // Not a
};

// kids holds two operands for Compare, And and Or, one for Not, and subject, low and high for
// Range.
struct Node {
    Kind kind;
    Type type;
    int pos = 0;
    QString column; // Column, DatePart, DayOf
    int part = 0;   // DatePart: 0 year, 1 month, 2 day
    QVariant value; // Constant
    QString op;     // Compare
    std::vector<std::unique_ptr<Node>> kids;
};
using NodePtr = std::unique_ptr<Node>;

bool isColumnKind(const Node& n) {
    return n.kind == Kind::Column || n.kind == Kind::DatePart || n.kind == Kind::DayOf;
}

// Table columns are only Number, DateTime or Text here; a Date type arises only from formula
// constants and DayOf.
Type typeOf(ReportTable::ColumnType type) {
    switch (type) {
    case ReportTable::ColumnType::Number:
        return Type::Number;
    case ReportTable::ColumnType::DateTime:
        return Type::DateTime;
    case ReportTable::ColumnType::Text:
        break;
    }
    return Type::Text;
}

// Deep formulas are refused before they can exhaust the stack, and so are
// long chains of And and Or: each link is one more level of the tree that the
// translation walks.
constexpr int MaxDepth = 100;
// m_links is never decremented, so this caps the And and Or words across the whole formula, not
// only within one chain.
constexpr int MaxLinks = 200;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    // The whole token list must be consumed and the result must be a condition, so a formula that
    // is only a field or a number is refused.
    NodePtr parseFormula() {
        NodePtr root = parseOr();
        if (peek().kind != Tok::End)
            fail(peek().pos,
                 QStringLiteral("teks \"%1\" tidak diharapkan di sini").arg(describe(peek())));
        if (root->type != Type::Boolean)
            fail(root->pos,
                 QStringLiteral("rumus harus berupa syarat, bukan %1").arg(typeName(root->type)));
        return root;
    }

private:
    [[noreturn]] static void fail(int pos, const QString& what) { throw FormulaFault{pos, what}; }

    const Token& peek() const { return m_tokens[m_at]; }
    Token take() { return m_tokens[m_at++]; }
    bool isName(const Token& t, const char* name) const {
        return t.kind == Tok::Name && t.text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
    bool takeName(const char* name) {
        if (!isName(peek(), name))
            return false;
        ++m_at;
        return true;
    }
    // Consumes the token only when it has the expected kind; otherwise it throws with the position
    // of whatever is there.
    void expect(Tok kind, const char* shown) {
        if (peek().kind != kind)
            fail(peek().pos, QStringLiteral("diharapkan \"%1\"").arg(QLatin1String(shown)));
        ++m_at;
    }
    static QString describe(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return QStringLiteral("akhir rumus");
        case Tok::Field:
            return QLatin1Char('{') + t.text + QLatin1Char('}');
        case Tok::Text:
            return formulaTextLiteral(t.text);
        case Tok::LParen:
            return QStringLiteral("(");
        case Tok::RParen:
            return QStringLiteral(")");
        case Tok::Comma:
            return QStringLiteral(",");
        case Tok::Minus:
            return QStringLiteral("-");
        default:
            return t.text;
        }
    }

    // Raises the shared depth for the lifetime of one parse call and lowers it again on return;
    // parseOr, parseNot and parsePrimary each take one, so every parenthesis or Not adds to the
    // count.
    struct DepthGuard {
        DepthGuard(int& depth, int pos) : m_depth(depth) {
            if (++m_depth > MaxDepth)
                fail(pos, QStringLiteral("rumus terlalu bertingkat"));
        }
        ~DepthGuard() { --m_depth; }
        int& m_depth;
    };

    static NodePtr make(Kind kind, Type type, int pos) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->type = type;
        node->pos = pos;
        return node;
    }

    void requireBoolean(const Node& n, const char* word) const {
        if (n.type != Type::Boolean)
            fail(n.pos, QStringLiteral("%1 membutuhkan syarat, bukan %2")
                            .arg(QLatin1String(word), typeName(n.type)));
    }

    // Called once per And or Or word, before its right operand is parsed.
    void countLink(int pos) {
        if (++m_links > MaxLinks)
            fail(pos, QStringLiteral("rumus terlalu panjang (lebih dari %1 And/Or)").arg(MaxLinks));
    }

    // Builds left-nested nodes, so a Or b Or c becomes Or(Or(a,b),c), the shape SqlWriter
    // flattens. Both operands are checked only after the right one is parsed, so an error in the
    // right operand is reported first.
    NodePtr parseOr() {
        DepthGuard guard(m_depth, peek().pos);
        NodePtr left = parseAnd();
        while (isName(peek(), "Or")) {
            const int pos = take().pos;
            countLink(pos);
            NodePtr right = parseAnd();
            requireBoolean(*left, "Or");
            requireBoolean(*right, "Or");
            NodePtr node = make(Kind::Or, Type::Boolean, pos);
            node->kids.push_back(std::move(left));
            node->kids.push_back(std::move(right));
            left = std::move(node);
        }
        return left;
    }

    // And binds tighter than Or because it sits below parseOr; it takes no DepthGuard of its own,
    // but the parseNot it calls does.
    NodePtr parseAnd() {
        NodePtr left = parseNot();
        while (isName(peek(), "And")) {
            const int pos = take().pos;
            countLink(pos);
            NodePtr right = parseNot();
            requireBoolean(*left, "And");
            requireBoolean(*right, "And");
            NodePtr node = make(Kind::And, Type::Boolean, pos);
            node->kids.push_back(std::move(left));
            node->kids.push_back(std::move(right));
            left = std::move(node);
        }
        return left;
    }

    // Recursing on itself lets Not Not a parse, with each Not adding one depth level.
    NodePtr parseNot() {
        DepthGuard guard(m_depth, peek().pos);
        if (isName(peek(), "Not")) {
            const int pos = take().pos;
            NodePtr inner = parseNot();
            requireBoolean(*inner, "Not");
            NodePtr node = make(Kind::Not, Type::Boolean, pos);
            node->kids.push_back(std::move(inner));
            return node;
        }
        return parseComparison();
    }

    // At most one operator per comparison: in a = b = c the second '=' is left unconsumed and
    // parseFormula rejects it. The operands are primaries, so a parenthesised condition can reach
    // checkComparable, which refuses it.
    NodePtr parseComparison() {
        NodePtr left = parsePrimary();
        if (peek().kind == Tok::Op) {
            const Token op = take();
            NodePtr right = parsePrimary();
            checkComparable(*left, *right, op.pos);
            NodePtr node = make(Kind::Compare, Type::Boolean, op.pos);
            node->op = op.text;
            node->kids.push_back(std::move(left));
            node->kids.push_back(std::move(right));
            return node;
        }
        // The subject of In ... To may be a field or a constant, but both bounds must be fixed
        // values.
        if (isName(peek(), "In")) {
            const int pos = take().pos;
            NodePtr low = parsePrimary();
            if (!takeName("To"))
                fail(peek().pos, QStringLiteral("diharapkan \"To\""));
            NodePtr high = parsePrimary();
            checkComparable(*left, *low, low->pos);
            checkComparable(*left, *high, high->pos);
            if (isColumnKind(*low) || isColumnKind(*high))
                fail(pos, QStringLiteral("batas rentang In ... To harus berupa nilai tetap"));
            NodePtr node = make(Kind::Range, Type::Boolean, pos);
            node->kids.push_back(std::move(left));
            node->kids.push_back(std::move(low));
            node->kids.push_back(std::move(high));
            return node;
        }
        return left;
    }

    // Which operand types a comparison accepts: equal types, and a date
    // against a date-and-time field (the date counts from midnight).
    static void checkComparable(const Node& a, const Node& b, int pos) {
        if (a.type == Type::Boolean || b.type == Type::Boolean)
            fail(pos, QStringLiteral("syarat tidak dapat dibandingkan"));
        if (a.type == b.type)
            return;
        const bool dateAgainstDateTime =
            (a.type == Type::DateTime && b.type == Type::Date && !isColumnKind(b)) ||
            (b.type == Type::DateTime && a.type == Type::Date && !isColumnKind(a));
        if (dateAgainstDateTime)
            return;
        fail(pos, QStringLiteral("%1 tidak dapat dibandingkan dengan %2")
                      .arg(typeName(a.type), typeName(b.type)));
    }

    // The End token can be taken here too, and it then falls to the failure at the bottom, which
    // names it as the end of the formula.
    NodePtr parsePrimary() {
        DepthGuard guard(m_depth, peek().pos);
        const Token t = take();
        switch (t.kind) {
        case Tok::LParen: {
            NodePtr inner = parseOr();
            expect(Tok::RParen, ")");
            return inner;
        }
        case Tok::Field:
            return fieldNode(t);
        case Tok::Text: {
            NodePtr node = make(Kind::Constant, Type::Text, t.pos);
            node->value = t.text;
            return node;
        }
        case Tok::Number: {
            NodePtr node = make(Kind::Constant, Type::Number, t.pos);
            node->value = t.number;
            return node;
        }
        // A minus must come directly before a number literal, so -{f} and -(1) are refused.
        case Tok::Minus: {
            const Token n = take();
            if (n.kind != Tok::Number)
                fail(n.pos, QStringLiteral("diharapkan angka sesudah \"-\""));
            NodePtr node = make(Kind::Constant, Type::Number, t.pos);
            node->value = -n.number;
            return node;
        }
        case Tok::Name:
            return nameNode(t);
        default:
            break;
        }
        fail(t.pos,
             QStringLiteral("diharapkan field, nilai atau \"(\", bukan %1").arg(describe(t)));
    }

    // A field must be written as table.field with the report's table name (compared
    // case-insensitively), with blanks around each part trimmed. The node keeps the column's name
    // from ReportTable rather than the user's text, and that name is what columnSql places into
    // the SQL.
    NodePtr fieldNode(const Token& t) {
        const int dot = t.text.indexOf(QLatin1Char('.'));
        const QString table = dot < 0 ? QString() : t.text.left(dot).trimmed();
        const QString field = dot < 0 ? t.text : t.text.mid(dot + 1).trimmed();
        if (table.compare(QLatin1String(ReportTable::Name), Qt::CaseInsensitive) != 0)
            fail(t.pos, QStringLiteral("field {%1} tidak dikenal; laporan hanya membaca tabel %2")
                            .arg(t.text, QLatin1String(ReportTable::Name)));
        if (const ReportTable::Column* column = ReportTable::findColumn(field)) {
            NodePtr node = make(Kind::Column, typeOf(column->type), t.pos);
            node->column = QLatin1String(column->name);
            return node;
        }
        fail(t.pos, QStringLiteral("field {%1} tidak dikenal").arg(t.text));
    }

    // Takes a parenthesised, comma-separated list in which each argument is a full condition or
    // value; an empty list () is allowed and left to the caller to reject.
    std::vector<NodePtr> arguments() {
        std::vector<NodePtr> args;
        expect(Tok::LParen, "(");
        if (peek().kind == Tok::RParen) {
            ++m_at;
            return args;
        }
        for (;;) {
            args.push_back(parseOr());
            if (peek().kind == Tok::Comma) {
                ++m_at;
                continue;
            }
            expect(Tok::RParen, ")");
            return args;
        }
    }

    // Only a literal number, optionally negated, is accepted. Example: 2.5 fails as not whole, and
    // 9999999999 fails the range before it could be converted to int.
    static int wholeNumber(const Node& n, const char* what) {
        if (n.kind != Kind::Constant || n.type != Type::Number)
            fail(n.pos, QStringLiteral("%1 harus berupa angka tetap").arg(QLatin1String(what)));
        const double v = n.value.toDouble();
        // The range comes first: a huge number has no whole-number conversion.
        if (!(v >= -1e9 && v <= 1e9) || v != std::trunc(v))
            fail(n.pos, QStringLiteral("%1 harus berupa bilangan bulat").arg(QLatin1String(what)));
        return int(v);
    }

    // Keywords match case-insensitively. Year, Month or Day of a constant date folds into a number
    // constant; of a date-and-time column or a DayOf it becomes a DatePart of that column;
    // anything else is refused, so Year(Year({f})) fails.
    NodePtr nameNode(const Token& t) {
        if (isName(t, "True") || isName(t, "False")) {
            NodePtr node = make(Kind::Constant, Type::Boolean, t.pos);
            node->value = isName(t, "True");
            return node;
        }
        const int part = isName(t, "Year") ? 0 : isName(t, "Month") ? 1 : isName(t, "Day") ? 2 : -1;
        if (part >= 0) {
            std::vector<NodePtr> args = arguments();
            if (args.size() != 1)
                fail(t.pos, QStringLiteral("%1 membutuhkan satu field tanggal").arg(t.text));
            const Node& arg = *args[0];
            if (arg.kind == Kind::Constant &&
                (arg.type == Type::Date || arg.type == Type::DateTime)) {
                const QDate date =
                    arg.type == Type::Date ? arg.value.toDate() : arg.value.toDateTime().date();
                NodePtr node = make(Kind::Constant, Type::Number, t.pos);
                node->value = double(part == 0   ? date.year()
                                     : part == 1 ? date.month()
                                                 : date.day());
                return node;
            }
            if ((arg.kind != Kind::Column && arg.kind != Kind::DayOf) || arg.type == Type::Text ||
                arg.type == Type::Number)
                fail(arg.pos, QStringLiteral("%1 membutuhkan field tanggal").arg(t.text));
            NodePtr node = make(Kind::DatePart, Type::Number, t.pos);
            node->column = arg.column;
            node->part = part;
            return node;
        }
        // The argument count and meaning are decided by dateNode.
        if (isName(t, "Date") || isName(t, "DateTime")) {
            std::vector<NodePtr> args = arguments();
            return dateNode(t, args);
        }
        // Gives a clearer message when a keyword stands where a value was expected.
        if (isName(t, "And") || isName(t, "Or") || isName(t, "Not") || isName(t, "In") ||
            isName(t, "To"))
            fail(t.pos, QStringLiteral("\"%1\" tidak diharapkan di sini").arg(t.text));
        fail(t.pos, QStringLiteral("nama \"%1\" tidak dikenal").arg(t.text));
    }

    // Accepts three shapes: Date of a date-and-time column, DateTime of Year, Month and Day of one
    // column (both become DayOf), or constant numbers. DateTime with three numbers gives a Date
    // constant, while six numbers, allowed only for DateTime, give a date-and-time.
    NodePtr dateNode(const Token& t, std::vector<NodePtr>& args) {
        // Date(f) of a date field: its day.
        if (args.size() == 1 && isName(t, "Date") && args[0]->kind == Kind::Column &&
            args[0]->type == Type::DateTime) {
            NodePtr node = make(Kind::DayOf, Type::Date, t.pos);
            node->column = args[0]->column;
            return node;
        }
        // DateTime(Year(f), Month(f), Day(f)): the day of a date field.
        if (args.size() == 3 && args[0]->kind == Kind::DatePart) {
            for (int i = 0; i < 3; ++i) {
                const Node& a = *args[i];
                if (a.kind != Kind::DatePart || a.part != i || a.column != args[0]->column)
                    fail(a.pos,
                         QStringLiteral("%1 membutuhkan Year, Month dan Day dari field yang sama")
                             .arg(t.text));
            }
            NodePtr node = make(Kind::DayOf, Type::Date, t.pos);
            node->column = args[0]->column;
            return node;
        }
        const bool withTime = args.size() == 6 && isName(t, "DateTime");
        if (args.size() != 3 && !withTime)
            fail(t.pos, QStringLiteral("%1 membutuhkan tahun, bulan dan hari").arg(t.text));
        // Each part is checked as a whole number before the date is built. Years are limited to 1
        // through 9999, which keeps the year four digits in stored text.
        const QDate date(wholeNumber(*args[0], "tahun"), wholeNumber(*args[1], "bulan"),
                         wholeNumber(*args[2], "hari"));
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            fail(t.pos, QStringLiteral("tanggal tidak sah"));
        if (!withTime) {
            NodePtr node = make(Kind::Constant, Type::Date, t.pos);
            node->value = date;
            return node;
        }
        const QTime time(wholeNumber(*args[3], "jam"), wholeNumber(*args[4], "menit"),
                         wholeNumber(*args[5], "detik"));
        if (!time.isValid())
            fail(t.pos, QStringLiteral("jam tidak sah"));
        NodePtr node = make(Kind::Constant, Type::DateTime, t.pos);
        node->value = QDateTime(date, time);
        return node;
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
    int m_depth = 0;
    int m_links = 0;
};

// ---------------------------------------------------------------- SQL

QString flipped(const QString& op) {
    if (op == QLatin1String("<"))
        return QStringLiteral(">");
    if (op == QLatin1String(">"))
        return QStringLiteral("<");
    if (op == QLatin1String("<="))
        return QStringLiteral(">=");
    if (op == QLatin1String(">="))
        return QStringLiteral("<=");
    return op;
}

// A date counts as midnight at the start of that day.
QDateTime asDateTime(const Node& n) {
    return n.type == Type::Date ? QDateTime(n.value.toDate(), QTime(0, 0)) : n.value.toDateTime();
}

// -1, 0, 1 for two constants of comparable types.
int compareConstants(const Node& a, const Node& b) {
    switch (a.type) {
    case Type::Text: {
        const int c = a.value.toString().compare(b.value.toString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Type::Number: {
        const double x = a.value.toDouble();
        const double y = b.value.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case Type::Date:
        if (b.type == Type::Date) {
            const QDate x = a.value.toDate();
            const QDate y = b.value.toDate();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        [[fallthrough]];
    case Type::DateTime: {
        const QDateTime x = asDateTime(a);
        const QDateTime y = asDateTime(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case Type::Boolean:
        break;
    }
    return 0;
}

// The lexer yields only six operators, so any text not matched above is ">=".
bool holds(int c, const QString& op) {
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

// Each '?' appended to sql is matched by one entry in values, in the same order, so the two must
// be used together.
class SqlWriter {
public:
    QString sql;
    QVariantList values;

    void condition(const Node& n) {
        switch (n.kind) {
        case Kind::And:
        case Kind::Or: {
            // A chain a And b And c is one flat list in the SQL: nested
            // parentheses for every link would soon exceed the depth the
            // database's parser accepts.
            std::vector<const Node*> operands;
            const Node* link = &n;
            while (link->kind == n.kind) {
                operands.push_back(link->kids[1].get());
                link = link->kids[0].get();
            }
            operands.push_back(link);
            const QString joiner =
                n.kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            sql += QLatin1Char('(');
            for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
                if (it != operands.rbegin())
                    sql += joiner;
                condition(**it);
            }
            sql += QLatin1Char(')');
            break;
        }
        case Kind::Not:
            sql += QStringLiteral("NOT (");
            condition(*n.kids[0]);
            sql += QLatin1Char(')');
            break;
        case Kind::Constant:
            // True and False become conditions that always or never hold, and so do comparisons
            // between two constants.
            constant(n.value.toBool());
            break;
        case Kind::Compare:
            compare(n);
            break;
        case Kind::Range:
            range(n);
            break;
        default:
            break; // the parser admits only conditions here
        }
    }

private:
    void constant(bool truth) { sql += truth ? QStringLiteral("1=1") : QStringLiteral("1=0"); }

    void bind(const QVariant& value) {
        sql += QLatin1Char('?');
        values << value;
    }

    // A DatePart cuts fixed character positions from the stored text (1–4 year, 6–7 month, 9–10
    // day) and casts them to integers; a DayOf takes the first ten characters.
    static QString columnSql(const Node& n) {
        if (n.kind == Kind::DatePart) {
            static const char* const parts[] = {"1, 4", "6, 2", "9, 2"};
            return QStringLiteral("CAST(SUBSTR(%1, %2) AS INTEGER)")
                .arg(n.column, QLatin1String(parts[n.part]));
        }
        if (n.kind == Kind::DayOf)
            return QStringLiteral("SUBSTR(%1, 1, 10)").arg(n.column);
        return n.column;
    }

    // Dates and date-and-times are bound as stored text, so the database compares them as text
    // against the stored column; a date is taken from midnight.
    QVariant boundValue(const Node& constant) const {
        switch (constant.type) {
        case Type::Date:
        case Type::DateTime:
            return StoredDateTimeText(asDateTime(constant));
        default:
            return constant.value;
        }
    }

    static QString dayStart(const QDate& d) { return StoredDayStart(d); }

    // Two constants are folded into a fixed truth value; a constant on the left is swapped to the
    // right with a mirrored operator; two columns are compared directly.
    void compare(const Node& n) {
        const Node* left = n.kids[0].get();
        const Node* right = n.kids[1].get();
        QString op = n.op;
        if (!isColumnKind(*left) && !isColumnKind(*right)) {
            constant(holds(compareConstants(*left, *right), op));
            return;
        }
        if (!isColumnKind(*left)) {
            std::swap(left, right);
            op = flipped(op);
        }
        if (isColumnKind(*right)) {
            sql += columnSql(*left) + QLatin1Char(' ') + op + QLatin1Char(' ') + columnSql(*right);
            return;
        }
        // Example: Date({f}) <= D becomes f < the start of the day after D, and Date({f}) > D
        // becomes f >= that same bound. A date-and-time constant never gets here, since
        // checkComparable refuses it against a DayOf.
        if (left->kind == Kind::DayOf) {
            // The day of a date field against a date: a range of stored
            // moments, so the index on the field serves the query.
            const QDate d = right->value.toDate();
            const QString& c = left->column;
            if (op == QLatin1String("=")) {
                sql += QStringLiteral("(%1 >= ? AND %1 < ?)").arg(c);
                values << dayStart(d) << storedDayEnd(d);
            } else if (op == QLatin1String("<>")) {
                sql += QStringLiteral("(%1 < ? OR %1 >= ?)").arg(c);
                values << dayStart(d) << storedDayEnd(d);
            } else if (op == QLatin1String("<")) {
                sql += c + QStringLiteral(" < ?");
                values << dayStart(d);
            } else if (op == QLatin1String("<=")) {
                sql += c + QStringLiteral(" < ?");
                values << storedDayEnd(d);
            } else if (op == QLatin1String(">")) {
                sql += c + QStringLiteral(" >= ?");
                values << storedDayEnd(d);
            } else {
                sql += c + QStringLiteral(" >= ?");
                values << dayStart(d);
            }
            return;
        }
        sql += columnSql(*left) + QLatin1Char(' ') + op + QLatin1Char(' ');
        bind(boundValue(*right));
    }

    // Both bounds are inclusive, and a subject that is a constant is folded into a fixed truth
    // value.
    void range(const Node& n) {
        const Node& subject = *n.kids[0];
        const Node& low = *n.kids[1];
        const Node& high = *n.kids[2];
        if (!isColumnKind(subject)) {
            constant(compareConstants(subject, low) >= 0 && compareConstants(subject, high) <= 0);
            return;
        }
        if (subject.kind == Kind::DayOf) {
            // Both days included: from the first day's midnight to the
            // midnight after the last day.
            sql += QStringLiteral("(%1 >= ? AND %1 < ?)").arg(subject.column);
            values << dayStart(low.value.toDate()) << storedDayEnd(high.value.toDate());
            return;
        }
        // Bounds pass through boundValue, so a date bound on a date-and-time column means its
        // midnight.
        const QString c = columnSql(subject);
        sql += QStringLiteral("(%1 >= ? AND %1 <= ?)").arg(c);
        values << boundValue(low) << boundValue(high);
    }
};

} // namespace

// A blank formula returns an empty selection with no condition and no values. Otherwise lexing,
// parsing and writing run in order, and any FormulaFault becomes the failure text with its
// position.
Result<SqlSelection> translateSelectionFormula(const QString& formula) {
    SqlSelection selection;
    if (formula.trimmed().isEmpty())
        return selection;
    try {
        Lexer lexer(formula);
        Parser parser(lexer.run());
        const NodePtr root = parser.parseFormula();
        SqlWriter writer;
        writer.condition(*root);
        selection.where = writer.sql;
        selection.values = writer.values;
        return selection;
    } catch (const FormulaFault& fault) {
        return Failure(QStringLiteral("Rumus pemilihan data salah pada posisi %1: %2.")
                           .arg(fault.pos)
                           .arg(fault.what));
    }
}
