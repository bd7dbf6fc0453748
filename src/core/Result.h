#pragma once

#include <QString>

#include <utility>
#include <variant>

// Why a call did not do its work: the operator's words
// (what went wrong and what to do) and, apart from them, the engine's own
// words for whoever looks into it. Nothing below the windows shows it; the
// window that made the call decides how.
struct Error {
    enum class Kind {
        Failed,       // nothing was done
        Busy,         // another connection held the database (or a row) too long
        Refused,      // a row broke a rule of its table (a ticket number stored already)
        LimitReached, // the ticket counter has no number left
        Uncertain,    // a save's commit was sent but its answer was lost
        Stopped,      // the caller stopped a long read part way
        Invalid, // the operator's input broke a rule (an entry check, a weight not takeable now)
        // What was looked for is not there: a settings key, its section or its
        // file; an indicator that reads at none of the line settings tried.
        Missing,
    };
    Kind kind = Kind::Failed;
    QString text;   // for the operator, in the program's language
    QString detail; // the engine's or driver's words; may be empty

    // The operator's text followed by the detail, as a message box shows it.
    QString message() const {
        return detail.isEmpty() ? text : text + QStringLiteral(" (Rincian: %1)").arg(detail);
    }
    // The same error with a sentence put in front of the operator's text.
    Error prefixed(const QString& sentence) const {
        Error error = *this;
        error.text = sentence + text;
        return error;
    }
};

// Done, for a call that returns no value.
struct Done {};

// The answer of every call below the windows: a value, or the error.
template <typename T = Done> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}
    template <typename U = T, typename = std::enable_if_t<std::is_same_v<U, Done>>>
    Result() : m_state(std::in_place_index<0>, Done{}) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const { return std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }

    // The error; an empty one for a result that holds a value.
    const Error& error() const {
        static const Error none;
        return ok() ? none : std::get<1>(m_state);
    }

private:
    std::variant<T, Error> m_state;
};

// An error with the operator's text only.
inline Error Failure(const QString& text, const QString& detail = QString()) {
    return Error{Error::Kind::Failed, text, detail};
}
