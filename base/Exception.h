#pragma once

#include <QString>
#include <stdexcept>

namespace korvane {

// Base of every error the programs show to the user: what() carries the user's message (UTF-8).
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace korvane
