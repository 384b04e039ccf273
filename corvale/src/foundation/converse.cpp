/*
 * Runs a tool as a child that speaks JSON lines. It sends one first line, then reads the child's
 * output until a line whose integer "id" equals `until`, which is returned. Every other line with
 * an integer id sends all the `then` lines again; lines with no id are skipped. The deadline, the
 * stop token (woken through the StopWaker's descriptor), end of output or a read error end the
 * wait with none. Once spawned, the child always has its input closed and is stopped on the way
 * out.
 */
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "corvale/shell.h"
#include "foundation/shell_internal.h"
#include "platform/process.h"

namespace corvale::Shell {
namespace {

// The integer "id" of a JSON object line, or none.
std::optional<std::int64_t> replyId(std::string_view line) {
    // Parsed with exceptions off, so a malformed line yields a discarded value instead of
    // throwing.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_number_integer()) return std::nullopt;
    return id->get<std::int64_t>();
}

}  // namespace

std::optional<std::string> converse(const std::string& tool, const std::vector<std::string>& args,
                                    const std::string& first, const std::vector<std::string>& then,
                                    std::int64_t until, double timeout, std::stop_token stop) {
    const auto executable = find(tool);
    if (!executable) return std::nullopt;
    platform::SpawnSpec spec{*executable, args, detail::environmentBlock(), std::nullopt,
                             platform::Stream::pipe, platform::Stream::pipe, platform::Stream::null};
    auto spawned = platform::Child::spawn(spec);
    auto* child = std::get_if<platform::Child>(&spawned);
    if (!child) return std::nullopt;

    const auto deadline = platform::deadlineAfter(timeout);
    detail::StopWaker waker(stop);
    const auto send = [&](const std::string& line) {
        platform::writeNoSignal(child->input(), line + "\n", deadline);  // a failed write is ignored
    };

    std::optional<std::string> reply;
    std::string buffer;
    std::array<char, 65536> chunk;
    send(first);
    while (!reply && !stop.stop_requested()) {
        const int wait = platform::millisecondsUntil(deadline);
        if (wait == 0) break;
        std::array<pollfd, 2> fds{pollfd{child->output(), POLLIN, 0}, pollfd{waker.fd(), POLLIN, 0}};
        // When the waker has no descriptor only the output is polled. A timeout or interrupted
        // poll loops back to recheck the deadline and the stop request.
        if (::poll(fds.data(), waker.fd() >= 0 ? 2 : 1, wait) <= 0) continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(child->output(), chunk.data(), chunk.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;  // end of output
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t newline; !reply && (newline = buffer.find('\n', start)) != std::string::npos;
             start = newline + 1) {
            const std::string_view line(buffer.data() + start, newline - start);
            const auto id = replyId(line);
            if (!id) continue;
            if (*id == until) {
                reply.emplace(line);
            } else {
                for (const auto& follow : then) send(follow);
            }
        }
        // Only whole lines are consumed. Text after the last newline stays in buffer for the next
        // read: {"id":1}\n{"id" leaves {"id" behind.
        buffer.erase(0, start);
    }
    child->closeInput();
    child->stop(killGrace);
    return reply;
}

}  // namespace corvale::Shell
