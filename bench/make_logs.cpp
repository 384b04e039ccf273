// make_logs HOME SIZE_MB [SEED [CODEX_MODEL]]: writes a synthetic home of about SIZE_MB megabytes of Claude Code logs
// (HOME/.claude/projects/*/*.jsonl) and Codex logs (HOME/.codex/sessions/Y/M/D/*.jsonl; every session on CODEX_MODEL
// when it is given) in the agents' line formats, with the noise real logs carry: user turns and tool results (some
// holding the reader's needle texts), summaries, pretty-printed JSON, lines repeated per content block, repeated token
// totals, token counts before any turn context, unpriced models. Entries are spread over the 31 days before now; each
// file's modification time is its last entry's.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "agent_logs.h"

namespace {

namespace fs = std::filesystem;

struct Random {
    std::uint64_t state;
    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Draws in [0, n) by taking the remainder, so n must be at least 1; every caller passes a
    // positive size or bound.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // The top 53 bits of a draw, divided by 2^53, give a double in [0, 1), so this is true with
    // probability p; unit() returns that same fraction.
    bool chance(double p) { return static_cast<double>(next() >> 11) / 9007199254740992.0 < p; }
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
};

// Plain ASCII words without quotes or backslashes: any slice is safe inside a JSON string.
std::string makePool(Random& random) {
    // The list mixes prose words, code tokens and file names, so the filler text looks a little
    // like chat and tool output.
    static constexpr std::string_view words[] = {
        "the", "build", "fails", "because", "function", "returns", "value", "test", "passes", "error",
        "refactor", "module", "cache", "index", "query", "render", "component", "server", "request",
        "update", "config", "file", "path", "line", "compile", "warning", "struct", "const", "async",
        "await", "import", "export", "let", "fn", "return", "if", "else", "for", "while", "match", "{",
        "}", "(", ")", "[", "]", "=", "=>", "+", ";", ":", ",", ".", "0", "42", "100", "0x1f", "src/main.rs",
        "lib/util.ts", "README.md", "cargo", "npm", "pytest", "make", "git", "diff", "commit", "branch"};
    std::string pool;
    pool.reserve(1 << 20);
    // The pool grows until it holds at least 1 MiB. About one separator in twelve is a double
    // space, so slices start and end at uneven places.
    while (pool.size() < (1u << 20)) {
        pool += words[random.below(std::size(words))];
        pool += random.chance(0.08) ? "  " : " ";
    }
    return pool;
}

class Writer {
public:
    Writer(std::uint64_t seed, double now) : random_{seed}, now_(now) { pool_ = makePool(random_); }

    Random& random() { return random_; }

    // Text of about n bytes, safe inside a JSON string, with an escape or a non-ASCII letter now and then.
    void text(std::string& out, std::size_t n) {
        // Each pass copies a slice of at most 439 bytes from a random spot in the pool. Because
        // the pool is over 1 MiB, pool_.size() - take stays positive, as below() needs. The extras
        // appended after a slice make the result a little longer than n.
        while (n > 0) {
            const std::size_t take = std::min<std::size_t>(n, 40 + random_.below(400));
            out.append(pool_, random_.below(pool_.size() - take), take);
            n -= take;
            switch (random_.below(6)) {
                case 0: out += "\\n"; break;
                case 1: out += "\\\"quoted\\\" "; break;
                case 2: out += "caf\xc3\xa9 \\u00e9 "; break;
                case 3: out += "\\\\path\\\\to "; break;
                default: break;
            }
        }
    }

    // Appends the prefix and then length characters drawn from the alphabet. Subtracting 1 from
    // sizeof skips the array's terminating null, so only letters and digits are drawn.
    void id(std::string& out, std::string_view prefix, int length) {
        static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";
        out += prefix;
        for (int i = 0; i < length; ++i) out += alphabet[random_.below(sizeof alphabet - 1)];
    }

    // Lays out 36 characters in UUID groups of 8, 4, 4, 4 and 12, with the third group starting
    // with 4 and the fourth with a. The groups come from separate bit ranges of two draws, and the
    // 40-byte buffer leaves room for the null.
    std::string uuid() {
        char buffer[40];
        const std::uint64_t a = random_.next(), b = random_.next();
        std::snprintf(buffer, sizeof buffer, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-a%03" PRIx64 "-%012" PRIx64,
                      a >> 32, (a >> 16) & 0xffff, a & 0xfff, (b >> 48) & 0xfff, b & std::uint64_t{0xffffffffffff});
        return buffer;
    }

    // Writes the ISO form of a time in seconds since 1970, the same form the entries' timestamp
    // fields use.
    static std::string timestamp(double seconds) { return isoTime(seconds); }

    double now() const { return now_; }

private:
    Random random_;
    double now_;
    std::string pool_;
};

// The first name is listed three times, so it comes up in three draws out of ten on average.
constexpr std::string_view claudeModels[] = {
    "claude-sonnet-4-5-20250929", "claude-sonnet-4-5-20250929", "claude-sonnet-4-5-20250929",
    "claude-opus-4-1-20250805",   "claude-haiku-4-5-20251001",  "claude-opus-4-5-20251101",
    "claude-fable-5-2-20260110",  "claude-sonnet-5-1-20260201", "claude-haiku-5-5-20260301",
    "<synthetic>"};
constexpr std::string_view codexModels[] = {"gpt-6.1-terra", "gpt-6.2-sol", "gpt-6.1-sol", "gpt-6.2-astra",
                                            "gpt-5-codex"};

struct Session {
    std::string path;
    std::string body;
    double time;
};

// Appends a Claude usage object without a leading comma, so callers add the separator themselves.
// One write count serves both the total and the breakdown. Nine times in ten a breakdown follows,
// and a fifth of those put every write in the one-hour field instead of the five-minute one.
void usage(Writer& w, std::string& out) {
    Random& r = w.random();
    const auto write = r.below(20000), read = r.below(150000);
    out += "\"usage\":{\"input_tokens\":" + std::to_string(r.below(50) + 1);
    out += ",\"cache_creation_input_tokens\":" + std::to_string(write);
    out += ",\"cache_read_input_tokens\":" + std::to_string(read);
    if (!r.chance(0.1)) {
        const bool hour = r.chance(0.2);
        out += ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":" + std::to_string(hour ? 0 : write) +
               ",\"ephemeral_1h_input_tokens\":" + std::to_string(hour ? write : 0) + "}";
    }
    out += ",\"output_tokens\":" + std::to_string(r.below(3000) + 1);
    out += ",\"service_tier\":\"standard\"";
    if (r.chance(0.05)) out += ",\"server_tool_use\":{\"web_search_requests\":" + std::to_string(r.below(4)) + "}";
    if (r.chance(0.03)) out += ",\"speed\":\"fast\"";
    if (r.chance(0.03)) out += ",\"inference_geo\":\"us\"";
    out += "}";
}

// Opens an entry's JSON object and leaves it open after a trailing comma. The caller must append
// the type and message fields and close the brace. parentUuid is a fresh random id, not the
// previous line's uuid.
void claudeHead(Writer& w, std::string& out, const std::string& session, std::string_view cwd) {
    out += "{\"parentUuid\":\"" + w.uuid() + "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"";
    out += cwd;
    out += "\",\"sessionId\":\"" + session + "\",\"version\":\"2.0.14\",\"gitBranch\":\"main\",";
}

// Appends one user prompt and then 1 to 5 assistant steps. Each step has 1 to 3 lines, one per
// content block, followed by a tool-result line. time is advanced through the reference, so the
// caller's clock moves with the session.
void claudeTurn(Writer& w, std::string& out, const std::string& session, std::string_view cwd, double& time) {
    Random& r = w.random();
    claudeHead(w, out, session, cwd);
    out += "\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"";
    w.text(out, 50 + r.below(600));
    out += "\"},\"uuid\":\"" + w.uuid() + "\",\"timestamp\":\"" + Writer::timestamp(time) + "\"}\n";

    // The model is drawn once per turn, so every assistant line of the turn names the same model.
    const std::string_view model = claudeModels[r.below(std::size(claudeModels))];
    for (int step = 0, steps = 1 + static_cast<int>(r.below(5)); step < steps; ++step) {
        time += 2 + r.below(60) + r.unit();
        std::string messageId, requestId;
        w.id(messageId, "msg_01", 22);
        w.id(requestId, "req_011C", 20);
        // About one step in five hundred leaves out the message id on all of its block lines.
        const bool noId = r.chance(0.002);
        // One line per content block, each repeating the message's id and usage.
        for (int block = 0, blocks = 1 + static_cast<int>(r.below(3)); block < blocks; ++block) {
            claudeHead(w, out, session, cwd);
            out += "\"message\":{";
            if (!noId) out += "\"id\":\"" + messageId + "\",";
            out += "\"type\":\"message\",\"role\":\"assistant\",\"model\":\"";
            out += model;
            out += "\",\"content\":[";
            // Only the last block can be a tool call, with a 60% chance; every other block is
            // text.
            if (block == blocks - 1 && r.chance(0.6)) {
                out += "{\"type\":\"tool_use\",\"id\":\"toolu_01\",\"name\":\"Bash\",\"input\":{\"command\":\"";
                w.text(out, 20 + r.below(200));
                out += "\",\"description\":\"run it\"}}";
            } else {
                out += "{\"type\":\"text\",\"text\":\"";
                w.text(out, 100 + r.below(1500));
                out += "\"}";
            }
            out += "],\"stop_reason\":null,\"stop_sequence\":null,";
            usage(w, out);
            out += "},\"requestId\":\"" + requestId + "\",\"type\":\"assistant\",\"uuid\":\"" + w.uuid() +
                   "\",\"timestamp\":\"" + Writer::timestamp(time) + "\"}\n";
        }
        // The tool's answer, large; a sub-agent's result quotes a usage object and an assistant type.
        time += 1 + r.below(30) + r.unit();
        claudeHead(w, out, session, cwd);
        out += "\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_01\","
               "\"type\":\"tool_result\",\"content\":\"";
        // One tool answer in ten gets up to 30000 extra bytes instead of up to 4000, which gives
        // the long tail of large lines.
        w.text(out, 300 + r.below(r.chance(0.1) ? 30000 : 4000));
        out += "\",\"is_error\":false}]},\"uuid\":\"" + w.uuid() + "\",\"timestamp\":\"" + Writer::timestamp(time) +
               "\",\"toolUseResult\":{";
        // A sub-agent result puts an assistant type and a full usage object inside toolUseResult.
        // These are user lines carrying text a reader must not count as a model's usage.
        if (r.chance(0.1)) {
            out += "\"content\":[{\"type\":\"assistant\",\"text\":\"done\"}],\"type\":\"assistant\",";
            usage(w, out);
            out += ",";
        }
        out += "\"stdout\":\"";
        w.text(out, 50 + r.below(500));
        out += "\",\"stderr\":\"\",\"interrupted\":false}}\n";
    }
    if (r.chance(0.02)) {
        out += "{\"type\":\"summary\",\"summary\":\"";
        w.text(out, 40);
        out += "\",\"leafUuid\":\"" + w.uuid() + "\"}\n";
    }
    // This entry spans several lines, so a reader that parses one line at a time sees only broken
    // fragments of it.
    if (r.chance(0.01)) {  // pretty-printed JSON: never read
        out += "{\n  \"type\": \"assistant\",\n  \"message\": {\n    \"model\": \"claude-opus-4-1\",\n"
               "    \"usage\": {\n      \"input_tokens\": 1000,\n      \"output_tokens\": 10\n    }\n  },\n"
               "  \"timestamp\": \"" +
               Writer::timestamp(time) + "\"\n}\n";
    }
    // A pause of 5 to 124 seconds follows the turn, so the next turn's first timestamp is later
    // than this turn's last one.
    time += 5 + r.below(120);
}

// Builds one token_count event line. When known is false the info is null and total is left alone.
// Otherwise a fresh last usage is drawn and added into total, which the caller keeps across the
// session, so the totals only grow. For example, input 10000 and output 1000 give a last total of
// 11000. Reasoning tokens are always half the output, and cached is always below input.
std::string tokenCount(Writer& w, double time, std::int64_t (&total)[4], bool known) {
    Random& r = w.random();
    std::string out = "{\"timestamp\":\"" + Writer::timestamp(time) + "\",\"type\":\"event_msg\",\"payload\":{"
                      "\"type\":\"token_count\",\"info\":";
    if (!known) {
        out += "null";
    } else {
        const std::int64_t input = 2000 + r.below(60000), cached = r.below(input), output = r.below(4000);
        const std::int64_t last[4] = {input, cached, output, input + output};
        for (int i = 0; i < 4; ++i) total[i] += last[i];
        auto usage = [&](const std::int64_t(&u)[4]) {
            return "{\"input_tokens\":" + std::to_string(u[0]) + ",\"cached_input_tokens\":" + std::to_string(u[1]) +
                   ",\"output_tokens\":" + std::to_string(u[2]) + ",\"reasoning_output_tokens\":" +
                   std::to_string(u[2] / 2) + ",\"total_tokens\":" + std::to_string(u[3]) + "}";
        };
        out += "{\"total_token_usage\":" + usage(total) + ",\"last_token_usage\":" + usage(last) +
               ",\"model_context_window\":272000}";
    }
    // The rate-limit block is the same fixed text on every line.
    out += ",\"rate_limits\":{\"primary\":{\"used_percent\":12.0,\"window_minutes\":300,\"resets_in_seconds\":"
           "9000},\"secondary\":{\"used_percent\":40.0,\"window_minutes\":10080,\"resets_in_seconds\":300000}}}}\n";
    return out;
}

// Appends a turn_context naming the model, then the user's message. Each of 1 to 5 steps adds a
// reasoning item, a shell call, its output and a known token count. An agent message closes the
// turn.
void codexTurn(Writer& w, std::string& out, std::string_view model, double& time, std::int64_t (&total)[4]) {
    Random& r = w.random();
    // time is captured by reference, so each line gets the clock as it stands when that line is
    // written.
    auto head = [&](std::string_view type) {
        out += "{\"timestamp\":\"" + Writer::timestamp(time) + "\",\"type\":\"";
        out += type;
        out += "\",\"payload\":{";
    };
    head("turn_context");
    out += "\"cwd\":\"/home/dev/app\",\"approval_policy\":\"on-request\",\"sandbox_policy\":{\"mode\":"
           "\"workspace-write\"},\"model\":\"";
    out += model;
    out += "\",\"effort\":\"medium\",\"summary\":\"auto\"}}\n";
    head("response_item");
    out += "\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"";
    w.text(out, 50 + r.below(800));
    out += "\"}]}}\n";
    for (int step = 0, steps = 1 + static_cast<int>(r.below(5)); step < steps; ++step) {
        time += 1 + r.below(40) + r.unit();
        head("response_item");
        out += "\"type\":\"reasoning\",\"summary\":[],\"content\":null,\"encrypted_content\":\"gAAAAB";
        // The encrypted content is a random run of 400 to 3399 letters and digits after a fixed
        // prefix, which makes the reasoning lines bulky.
        w.id(out, "", 400 + static_cast<int>(r.below(3000)));
        out += "\"}}\n";
        head("response_item");
        out += "\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"bash\\\","
               "\\\"-lc\\\",\\\"";
        w.text(out, 20 + r.below(120));
        out += "\\\"]}\",\"call_id\":\"call_1\"}}\n";
        head("response_item");
        out += "\"type\":\"function_call_output\",\"call_id\":\"call_1\",\"output\":\"";
        w.text(out, 200 + r.below(r.chance(0.1) ? 20000 : 3000));
        out += "\"}}\n";
        out += tokenCount(w, time, total, true);
        if (r.chance(0.3)) {  // the same count again, as the agent writes it
            // Searching back from size() - 2 skips the newline that ends the token line just
            // written. at then lands on the newline before it, and the substring is that whole
            // line with its newline.
            const auto at = out.rfind('\n', out.size() - 2);
            out += out.substr(at + 1);
        }
    }
    head("event_msg");
    out += "\"type\":\"agent_message\",\"message\":\"";
    w.text(out, 50 + r.below(600));
    out += "\"}}\n";
    time += 5 + r.below(120);
}

// A file size between 8 KB and 8 MB, log-uniform: many small sessions, a few long ones.
std::size_t fileSize(Random& r) { return static_cast<std::size_t>(8192.0 * std::exp(r.unit() * 6.9)); }

// Writes turns until the body reaches the drawn size or the clock gets within a second of now. The
// check runs only before each turn, so the last entries may pass now. Sessions with the same index
// % 40 share a project folder. Returns 0 and writes no file when start is already that close to
// now.
std::size_t claudeSession(Writer& w, const fs::path& home, int index, double start) {
    Random& r = w.random();
    const std::string session = w.uuid();
    const std::string cwd = "/home/dev/project" + std::to_string(index % 40);
    const std::size_t target = fileSize(r);
    std::string body;
    double time = start;
    while (body.size() < target && time < w.now() - 1) claudeTurn(w, body, session, cwd, time);
    if (body.empty()) return 0;
    // The file's time is the clock after the last turn, which already includes that turn's closing
    // pause.
    writeLog(home / ".claude/projects" / ("-home-dev-project" + std::to_string(index % 40)) / (session + ".jsonl"),
             body, time);
    return body.size();
}

// Starts with a session_meta line holding 4 to 16 KB of instructions, so the body is never empty
// and a file is always written. Before any turn_context, half of the sessions get a null token
// count and 30% a known one. One model is used for the whole session.
std::size_t codexSession(Writer& w, const fs::path& home, double start, const char* onlyModel) {
    Random& r = w.random();
    const std::size_t target = fileSize(r);
    std::string body = "{\"timestamp\":\"" + Writer::timestamp(start) +
                       "\",\"type\":\"session_meta\",\"payload\":{\"id\":\"" + w.uuid() +
                       "\",\"cwd\":\"/home/dev/app\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.46.0\","
                       "\"instructions\":\"";
    w.text(body, 4000 + r.below(12000));
    body += "\"}}\n";
    std::int64_t total[4] = {0, 0, 0, 0};
    double time = start;
    if (r.chance(0.5)) body += tokenCount(w, time, total, false);
    if (r.chance(0.3)) body += tokenCount(w, time, total, true);  // counted before any model is named
    const std::string_view drawn = codexModels[r.below(std::size(codexModels))];
    const std::string_view model = onlyModel ? onlyModel : drawn;
    while (body.size() < target && time < w.now() - 1) codexTurn(w, body, model, time, total);
    writeLog(codexLogPath(home, start, w.uuid()), body, time);
    return body.size();
}

}  // namespace

// Prints how many sessions were made and the megabytes of each kind.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_logs HOME SIZE_MB [SEED [CODEX_MODEL]]\n");
        return 2;
    }
    const fs::path home = argv[1];
    const double megabytes = std::atof(argv[2]);
    // The seed fixes the random draws, and the seed defaults to 1. Timestamps still follow the
    // current time, and the stop-at-now checks can change how many draws a run uses.
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const char* codexModel = argc > 4 ? argv[4] : nullptr;
    // SIZE_MB counts mebibytes, so 1 asks for 1048576 bytes.
    const auto wanted = static_cast<std::size_t>(megabytes * 1024 * 1024);
    const double now = static_cast<double>(std::time(nullptr));
    constexpr double window = 31 * 86400.0;

    Writer writer(seed, now);
    std::size_t claude = 0, codex = 0;
    int files = 0;
    // The loop stops once the combined bytes reach the target, so the last session usually
    // overshoots it.
    while (claude + codex < wanted) {
        const double start = now - window + writer.random().unit() * window;
        // Choosing Claude while its bytes are at most twice the Codex bytes keeps Claude near two
        // thirds of the total. The first session is Claude's, since 0 <= 0.
        if (claude <= 2 * codex) {
            claude += claudeSession(writer, home, files, start);
        } else {
            codex += codexSession(writer, home, start, codexModel);
        }
        // files counts every session tried, of both kinds, including Claude sessions that wrote
        // nothing, and it doubles as the next index.
        ++files;
    }
    std::printf("files=%d claude_mb=%.1f codex_mb=%.1f\n", files, claude / 1048576.0, codex / 1048576.0);
    return 0;
}
