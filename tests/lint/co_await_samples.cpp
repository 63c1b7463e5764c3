// Cases for co_await_alone.py --expect: each line marked "not alone" must be
// listed, every other line must pass. Never compiled.

QCoro::Task<bool> alone(Workspace* workspace, std::string path) {
    co_await workspace->reveal(path);
    co_await *settle;
    co_await NoChildLeft{};
    co_await qCoro(&process, &QProcess::finished);
    co_await Subprocess::run(std::move(executable), std::move(arguments),
                             std::nullopt, 10.0);
    const bool shown = co_await workspace->reveal(path);
    auto [first, second] = co_await pair<int, std::string>(1);
    result = co_await std::move(pending);
    results[index] = co_await std::move(pending);
    if (shown) co_await workspace->reveal(path);
    else co_await workspace->reveal(path);
    while (again) co_await QCoro::sleepFor(1s);
    switch (launch) {
    case Launch::opened: co_await workspace->reveal(path); break;
    case Launch::failed: failure = co_await workspace->reveal(path); break;
    default: break;
    }
    AccountsSource accounts = [cli]() -> QCoro::Task<AccountsReport> { co_return co_await cli.accounts(); };
    QObject::connect(a, b, [=]() -> QCoro::Task<> { co_await body(); });
    auto text = "co_await (x) == 1"; /* co_await f() + 1 */
    // co_await f() == x in a comment
    auto operator co_await() const;
    const auto big = 1'000'000 + 0xFF'ff'FF + 0b1'0;
    co_await workspace->reveal(path);
    const char quote = u8'"', wide = L'"';
    co_await workspace->reveal(path);
    co_return co_await workspace->reveal(path);
}

QCoro::Task<bool> notAlone(Workspace* workspace, std::string path) {
    if (co_await workspace->reveal(path)) co_return true; // not alone
    if (!co_await workspace->reveal(path)) co_return false; // not alone
    if (allowed && co_await workspace->open(path, {})) co_return true; // not alone
    if (auto problem = co_await workspace->runInTerminal(path)) // not alone
        co_return false;
    if (const auto found = co_await version(git, std::move(environment))) // not alone
        co_return true;
    switch (co_await launch(program, arguments)) { // not alone
    }
    while (co_await more()) { // not alone
    }
    for (auto item : co_await items()) { // not alone
    }
    co_return co_await launch(gio, arguments) == Launch::opened; // not alone
    co_return co_await a() && co_await b(); // not alone
    const bool shown = flag ? co_await a() : co_await b(); // not alone
    const bool shown = flag ? b :
                       co_await a(); // not alone
    const bool both = co_await a() // not alone
                      && other;
    count += co_await more(); // not alone
    (void)co_await Notifications::authorizationStatus(); // not alone
    use(co_await workspace->reveal(path)); // not alone
    use([&] { return 1; }, shown = co_await workspace->reveal(path)); // not alone
    auto value = std::optional<int>(co_await number()); // not alone
    auto total = 1 + co_await number(); // not alone
    auto size = (co_await list()).size(); // not alone
    co_return !co_await workspace->reveal(path); // not alone
    if (quote == u8'"' && co_await more()) co_return true; // not alone
    if (quote == u'"' || co_await more()) co_return true; // not alone
    if (quote == L'"' && co_await more()) co_return true; // not alone
    if (quote == U'"' && co_await more()) co_return true; // not alone
    if (quote == '"' && co_await more()) co_return true; // not alone
    if (big == 1'000 && co_await more()) co_return true; // not alone
}
