// Writing the bot's configuration through its own validation.
#include "model/app_model.h"

namespace tessaline {

JSONValue AppModel::configDocument() const { return JSONValue::object(); }

QCoro::Task<std::vector<std::string>> AppModel::writeConfig(std::function<JSONValue(const JSONValue&)>) {
    co_return std::vector<std::string>{"not written"};
}

void AppModel::writePrivately(const std::string&, const std::string&) {}

void AppModel::announce(const std::string&, const std::vector<std::string>&) {}

} // namespace tessaline
