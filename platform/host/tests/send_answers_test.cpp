// The send as its user meets it through lumora-host: a stamp made and saved, the verdicts sent to a
// production system on 127.0.0.1, and then what the reviewer sees of each answer (the alert), what
// the proof on disk says (the stamp marked sent or not) and what a pipeline sees (the exit status).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>

#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host_program.h"
#include "tests/fixtures/proof_builder/proof_builder.h"
#include "tests/support/http_test_server.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"
#include "win/wininet.h"

namespace {

using lumora_test::Http_reply;
using lumora_test::Http_request;
using lumora_test::Http_test_server;

// An answer padded with blanks after its XML to `size` bytes in all.
std::string padded(std::string answer, std::size_t size)
{
    answer.resize(size, ' ');
    return answer;
}

// A JMF answer: one Response with the return code and, when a class is given, one Notification of
// that class with the comment when one is given.
std::string jmf_answer(std::string_view code, std::string_view kind = {}, std::string_view comment = {})
{
    std::string notification;
    if (!kind.empty()) {
        notification = "<Notification Class=\"" + std::string(kind) + "\" Type=\"Error\">";
        if (!comment.empty()) notification += "<Comment>" + std::string(comment) + "</Comment>";
        notification += "</Notification>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" "
           "Version=\"1.1\"><Response ID=\"R1\" refID=\"S1\" Type=\"Status\" ReturnCode=\"" +
           std::string(code) + "\">" + notification + "</Response></JMF>";
}

struct Answer_case {
    const char* what;
    int status;
    std::string body;
    bool delivered;
    std::string alert;     // the alert's message in English; empty: no alert
    std::string alert_de;  // in German, where it differs from the English one (run in German only then)
    // The message went out, but no answer was read whole: whether it was delivered is not known.
    bool unknown = false;
    std::string raw{};       // when not empty, the bytes that answer instead of status and body
    std::string location{};  // when not empty, the Location of a redirect (307) the case answers with
};

// What lumora-host says of a send line that marked nothing, when the delivery is not known and when
// it did not happen.
const std::string delivery_unknown_line =
    "lumora-host: whether the send was delivered is not known: the message went out, but the production system's "
    "answer was not read whole; it marked nothing sent. Check with the production system before sending again\n";
const std::string not_delivered_line = "lumora-host: the send was not delivered: it marked nothing sent\n";

// Whether the stamp on the proof's first page is marked sent, read back by an independent reader.
bool stamp_sent(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    auto annots = pdf_builder::annotations(pdf, 0);
    if (annots.size() != 1) {
        ADD_FAILURE() << path << " holds " << annots.size() << " annotations";
        return false;
    }
    auto sent = annots[0].getKey("/CSFeedback");
    return sent.isBool() && sent.getBoolValue();
}

// A folder with a display profile for the runs of lumora-host.
struct Send_folder : Temp_folder {
    explicit Send_folder(std::string_view prefix) : Temp_folder(prefix)
    {
        const auto display = proof_fixture::with_creation_time(proof_fixture::display_profile(), std::time(nullptr));
        write("display.icc", std::string_view(reinterpret_cast<const char*>(display.data()), display.size()));
    }
};

// Writes a proof named `name` whose production system is at `url`, and runs lumora-host in English or
// German to stamp it, save it (so that the file tells what the send left) and send it; the run.
Program_run stamp_and_send(const Send_folder& folder, const std::string& url, const std::string& proof, bool german)
{
    proof_fixture::Proof p = proof_fixture::standard_proof(proof_fixture::linear_rgb_profile(3, 25.0));
    proof_fixture::set_entry(&p, "Vrk_Lumora_ColorServerURL", url);
    proof_fixture::write_proof(p, proof);
    folder.write("send.txt", "open " + script_word(proof) + "\ntool rejected\nclick 100 100\nsave\ncommand 105\n");
    return run_program(folder,
                       {"--plugin", LUMORA_PLUGIN_PATH, "--lang", german ? "de_DE" : "en_US", "--display-profile",
                        (folder / "display.icc").string(), "run", (folder / "send.txt").string()});
}

// What the run printed on its standard output for an alert of the send (none when empty).
std::string printed_alert(const std::string& alert, bool german)
{
    const std::string title = german ? "Lumora-Status zum Produktionssystem \xC3\xBC"
                                       "bertragen"
                                     : "Send Lumora Status to Production System";
    return alert.empty() ? std::string() : "[alert] " + title + "\n" + alert + "\n\n";
}

// A Response whose return code is 0 under no error class is the production system taking the
// message; any other code, an Error or Fatal class, or an HTTP failure is not: the stamp stays unsent
// on disk, the alert names the code and the comment, and the run exits 2.
TEST(Send_answers, OnlyAMessageTheProductionSystemTookIsMarkedSent)
{
    const Answer_case cases[] = {
        {"0 bare", 200, jmf_answer("0"), true, "", ""},
        {"0 with an Event", 200, jmf_answer("0", "Event"), true, "", ""},
        {"0 with a Warning", 200, jmf_answer("0", "Warning", "Queue nearly full"), true, "", ""},
        {"6 bare", 200, jmf_answer("6"), false, "Return code = 6",
         "R\xC3\xBC"
         "ckgabecode = 6"},
        {"6 with a Warning", 200, jmf_answer("6", "Warning", "Job held"), false, "Return code = 6\n\nJob held",
         "R\xC3\xBC"
         "ckgabecode = 6\n\nJob held"},
        {"5 with Fatal", 200, jmf_answer("5", "Fatal", "Job unknown"), false, "Fatal = 5\n\nJob unknown", ""},
        {"5 with Error", 200, jmf_answer("5", "Error", "Job unknown"), false, "Error = 5\n\nJob unknown", ""},
        {"HTTP 500", 500, "Queue stopped", false, "HTTP status 500\n\nQueue stopped",
         "HTTP-Status 500\n\nQueue stopped"},
        // JMF is known by its namespace, whatever the prefix; the answer may be the root itself, and an
        // Acknowledge is judged as a Response is.
        {"a prefixed refusal", 200,
         "<jdf:JMF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"><jdf:Response ID=\"R1\" refID=\"S1\" "
         "ReturnCode=\"6\"><jdf:Notification Class=\"Error\"><jdf:Comment>Job unknown</jdf:Comment>"
         "</jdf:Notification></jdf:Response></jdf:JMF>",
         false, "Error = 6\n\nJob unknown", ""},
        {"a prefixed 0", 200,
         "<jdf:JMF xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"><jdf:Response ID=\"R1\" refID=\"S1\" "
         "ReturnCode=\"0\"/></jdf:JMF>",
         true, "", ""},
        {"a root Response refusing", 200,
         "<Response xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"R1\" ReturnCode=\"6\"/>", false, "Return code = 6",
         "R\xC3\xBC"
         "ckgabecode = 6"},
        {"a root Response with 0", 200,
         "<Response xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"R1\" ReturnCode=\"0\"/>", true, "", ""},
        {"an Acknowledge refusing", 200,
         "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><Acknowledge ID=\"A1\" refID=\"S1\" ReturnCode=\"6\"/></JMF>",
         false, "Return code = 6", ""},
        {"an Acknowledge with 0", 200,
         "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><Acknowledge ID=\"A1\" refID=\"S1\" ReturnCode=\"0\"/></JMF>",
         true, "", ""},
        // The system's text ends in its own line end, as the system's texts do.
        {"a Response without a return code", 200, "<JMF><Response Type=\"Status\"/></JMF>", false,
         "The server response could not be parsed.\n\n\n<JMF><Response Type=\"Status\"/></JMF>",
         "Die Serverantwort konnte nicht ausgewertet werden.\n\n\n<JMF><Response Type=\"Status\"/></JMF>"},
        // The production system took the message and said so, then went on past the most the plug-in
        // reads: nothing is marked, and every line says that the delivery is not known, by one byte
        // past the limit, by one piece of the Internet services' reading and by more.
        {"0, then one byte past 4 MiB", 200, padded(jmf_answer("0"), 4 * 1024 * 1024 + 1), false,
         "The production system's answer was larger than 4 MiB and was not read to its end: whether it took the "
         "message is not known. Check there before sending again.",
         "", true},
        {"0, then one read piece past 4 MiB", 200, padded(jmf_answer("0"), 4 * 1024 * 1024 + win::internet_read_chunk),
         false,
         "The production system's answer was larger than 4 MiB and was not read to its end: whether it took the "
         "message is not known. Check there before sending again.",
         "", true},
        {"0, then more than 4 MiB", 200, jmf_answer("0") + std::string(5 * 1024 * 1024, ' '), false,
         "The production system's answer was larger than 4 MiB and was not read to its end: whether it took the "
         "message is not known. Check there before sending again.",
         "Die Antwort des Produktionssystems war gr\xC3\xB6\xC3\x9F"
         "er als 4 MiB und wurde nicht bis zum Ende gelesen: Ob es die Nachricht angenommen hat, ist nicht bekannt. "
         "Pr\xC3\xBC"
         "fen Sie das dort, bevor Sie erneut senden.",
         true},
        {"an answer cut off", 200, "", false,
         "The server's answer was cut off before it was complete.\n\n\nThe message went out, but no answer came back: "
         "whether the production system took it is not known. Check there before sending again.",
         "", true, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<JMF><Response ReturnCode=\"0\"/>"},
        // The request takes its answer as it is; a production system that compresses it all the same
        // may have taken the message, but its words cannot be read.
        {"0, compressed though not asked to be", 200, "", false,
         "The server's answer is in a content coding the request did not accept.\n\n\nThe message went out, but "
         "the production system answered in a content coding (compressed) that was not asked for and cannot be "
         "read: whether it took the message is not known. Check there before sending again.",
         "Die Antwort des Servers ist in einer Inhaltscodierung, die die Anforderung nicht angenommen hat.\n\n\n"
         "Die Nachricht wurde gesendet, aber das Produktionssystem hat in einer nicht angeforderten "
         "Inhaltscodierung (komprimiert) geantwortet, die nicht gelesen werden kann: Ob es die Nachricht "
         "angenommen hat, ist nicht bekannt. Pr\xC3\xBC"
         "fen Sie das dort, bevor Sie erneut senden.",
         true,
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 8\r\n\r\n\x1f\x8b\x08\x01\x02\x03\x04\x05"},
        // The coding named on a line that continues the field (obs-fold) is named all the same.
        {"0, compressed, the coding on a folded line", 200, "", false,
         "The server's answer is in a content coding the request did not accept.\n\n\nThe message went out, but "
         "the production system answered in a content coding (compressed) that was not asked for and cannot be "
         "read: whether it took the message is not known. Check there before sending again.",
         "", true,
         "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n , gzip\r\nContent-Length: 8\r\n\r\n"
         "\x1f\x8b\x08\x01\x02\x03\x04\x05"},
        // A production system behind a proxy passes the message on with a Location relative to the
        // address it came to: an absolute path, a relative path. The message goes on there, and the case
        // it lands on (case 0, case 2) answers.
        {"passed on to an absolute path", 307, "", true, "", "", false, "", "/jmf/0"},
        {"passed on to a relative path", 307, "", true, "", "", false, "", "../jmf/./2"},
    };
    constexpr std::size_t case_count = sizeof cases / sizeof cases[0];
    // Each run's proof names the case in its address, and the server answers as the case says.
    Http_test_server server([&](const Http_request& request) {
        Http_reply reply;
        const std::size_t index = std::stoul(request.target.substr(request.target.rfind('/') + 1));
        if (index >= case_count) return reply;
        reply.status = cases[index].status;
        reply.reason = reply.status == 200 ? "OK" : "Failed";
        reply.body = cases[index].body;
        if (!cases[index].raw.empty()) reply.raw = cases[index].raw;
        if (!cases[index].location.empty()) reply.headers = {{"Location", cases[index].location}};
        return reply;
    });
    const Send_folder folder{"lumora_send_answers"};

    for (std::size_t i = 0; i < case_count; ++i) {
        const Answer_case& c = cases[i];
        for (const bool german : {false, true}) {
            if (german && c.alert_de.empty()) continue;
            SCOPED_TRACE(std::string(c.what) + (german ? " (German)" : ""));
            const std::string proof = (folder / (std::to_string(i) + (german ? "_de" : "") + ".pdf")).string();
            const Program_run run = stamp_and_send(folder, server.url("/jmf/" + std::to_string(i)), proof, german);

            EXPECT_EQ(stamp_sent(proof), c.delivered);
            EXPECT_EQ(run.out, printed_alert(german ? c.alert_de : c.alert, german));
            if (c.delivered) {
                EXPECT_EQ(run.code, 0);
                EXPECT_EQ(run.err, "");
            } else {
                EXPECT_EQ(run.code, 2);
                EXPECT_EQ(run.err, (c.unknown ? delivery_unknown_line : not_delivered_line) +
                                       "lumora-host: line 5: the action failed\n");
            }
        }
    }
    EXPECT_EQ(server.requests().size(), 32U);
}

// A pipe named where a file of authorities is expected, with a writer that would hand whoever opens it
// the authority's certificate; once the object goes, the writer is let go of (whether or not anyone
// opened the pipe) and has ended.
class Authorities_pipe {
public:
    Authorities_pipe(const Temp_folder& folder, std::string certificate_pem)
        : path_((folder / "authorities.fifo").string()), pem_(std::move(certificate_pem))
    {
        ::unlink(path_.c_str());
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("test: no pipe made");
        writer_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            // Within the pipe's buffer: the write needs no reader to take it.
            [[maybe_unused]] const ssize_t written = ::write(fd, pem_.data(), pem_.size());
            ::close(fd);
        });
    }
    ~Authorities_pipe()
    {
        // A reader of our own lets the writer's open through; closed once the writer wrote and ended.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_.join();
        if (fd >= 0) ::close(fd);
        ::unlink(path_.c_str());
    }
    Authorities_pipe(const Authorities_pipe&) = delete;
    Authorities_pipe& operator=(const Authorities_pipe&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string pem_;
    std::thread writer_;
};

// HTTPS to a production system whose certificate the company's own authority signed, that authority
// given to the Internet services by their setting as docs/send.md says: valid, the message is
// delivered. A certificate refused names the check it failed, in the reviewer's language, and
// lumora-host names it in the TLS library's words: a weak key or digest is the certificate's fault,
// not its authority's. A setting that names no regular file (a pipe that would even give the
// authority) fails the send before it connects. Nothing of the message reaches the server, nothing is
// marked, and the line fails as one that sent nothing.
TEST(Send_answers, ACertificateRefusedNamesItsCauseAndNothingIsSent)
{
    constexpr long day = 24 * 60 * 60;
    const lumora_test::Trusted_test_authority authority("Example Print Authority");
    const lumora_test::Test_authority stranger("Another Authority");
    const lumora_test::Test_authority weak("Weak Print Authority", {1024});
    const Send_folder folder{"lumora_send_certificates"};
    folder.write("weak.pem", weak.certificate_pem());
    const std::string invalid_certificate = "The SSL certificate is invalid.";
    const std::string invalid_certificate_de = "Das SSL-Zertifikat ist ung\xC3\xBCltig.";
    enum class Setting { trusted, weak_authority, pipe };
    struct Case {
        const char* what;
        lumora_test::Tls_identity identity;
        std::string alert;
        std::string alert_de;
        std::string refusal;  // the TLS library's words on lumora-host's line; empty: no such line
        Setting setting = Setting::trusted;
    };
    const Case cases[] = {
        {"valid", authority.issue("IP:127.0.0.1,DNS:localhost", -day, 30 * day), "", "", ""},
        {"expired", authority.issue("IP:127.0.0.1", -60 * day, -day),
         "The date in the certificate is invalid or has expired.",
         "Das Datum im Zertifikat ist ung\xC3\xBCltig oder abgelaufen.", "certificate has expired"},
        {"for another host", authority.issue("DNS:production.example", -day, 30 * day),
         "The host name in the certificate is invalid or does not match.",
         "Der Hostname im Zertifikat ist ung\xC3\xBCltig oder stimmt nicht \xC3\xBC"
         "berein.",
         "IP address mismatch"},
        {"of another authority", stranger.issue("IP:127.0.0.1", -day, 30 * day),
         "The certificate authority is invalid or incorrect.",
         "Die Zertifizierungsstelle ist ung\xC3\xBCltig oder falsch.", "unable to get local issuer certificate"},
        {"of a 1024-bit RSA key", authority.issue("IP:127.0.0.1", -day, 30 * day, {1024}), invalid_certificate,
         invalid_certificate_de, "EE certificate key too weak"},
        {"signed with SHA-1", authority.issue("IP:127.0.0.1", -day, 30 * day, {0, "SHA1"}), invalid_certificate,
         invalid_certificate_de, "CA signature digest algorithm too weak"},
        {"of an authority of a 1024-bit RSA key", weak.issue("IP:127.0.0.1", -day, 30 * day), invalid_certificate,
         invalid_certificate_de, "CA certificate key too weak", Setting::weak_authority},
        {"valid, the setting naming a pipe", authority.issue("IP:127.0.0.1", -day, 30 * day),
         "An error occurred in the secure channel support.",
         "In der Unterst\xC3\xBCtzung f\xC3\xBCr sichere Kan\xC3\xA4le ist ein Fehler aufgetreten.", "", Setting::pipe},
    };
    for (const Case& c : cases) {
        const bool delivered = c.alert.empty();
        for (const bool german : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (german ? " (German)" : ""));
            std::optional<Authorities_pipe> pipe;
            std::optional<Scoped_env> setting;
            if (c.setting == Setting::pipe) {
                pipe.emplace(folder, authority.certificate_pem());
                setting.emplace("LUMORA_INTERNET_AUTHORITIES", pipe->path().c_str());
            } else if (c.setting == Setting::weak_authority) {
                setting.emplace("LUMORA_INTERNET_AUTHORITIES", (folder / "weak.pem").c_str());
            }
            Http_test_server server(
                [](const Http_request&) {
                    Http_reply reply;
                    reply.body = jmf_answer("0");
                    return reply;
                },
                c.identity);
            const std::string proof = (folder / (std::string(c.what) + (german ? "_de" : "") + ".pdf")).string();
            const Program_run run = stamp_and_send(folder, server.url("/jmf"), proof, german);
            EXPECT_EQ(stamp_sent(proof), delivered);
            EXPECT_EQ(run.out, printed_alert(german ? c.alert_de : c.alert, german));
            EXPECT_EQ(server.requests().size(), delivered ? 1U : 0U);
            if (!delivered) {
                EXPECT_EQ(server.bytes_received(), 0U);
                EXPECT_EQ(run.code, 2);
                const std::string refused =
                    c.refusal.empty()
                        ? ""
                        : "lumora-host: the production system's certificate was refused: " + c.refusal + "\n";
                EXPECT_EQ(run.err, refused + not_delivered_line + "lumora-host: line 5: the action failed\n");
            } else {
                EXPECT_EQ(run.code, 0);
                EXPECT_EQ(run.err, "");
            }
        }
    }
}

}  // namespace
