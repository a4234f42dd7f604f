// Saving (AcroView): a document view's document saved to its own file, and the save dialog, whose
// answers tests queue. The writing itself is in document_save.cpp.
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "viewer_internal.h"

namespace host {

namespace {

// Saves the view's document to its own file: 1 when written, else 0 (the reason on the error stream).
std::int32_t view_save(Doc_view view)
{
    auto& object = checked(view);
    ++state().own_file_saves_asked;
    if (!write_document(*object.doc, object.doc->path)) return 0;
    ++state().own_file_saves;
    return 1;
}

// The save dialog: prints the name it proposes and answers what a test queued, or cancels.
std::int32_t view_save_dialog(const void* record, File_system* fs, Host_path* out, void*)
{
    if (record == nullptr || out == nullptr) raise(error_bad_parameter);
    Save_dialog_params params{};
    std::memcpy(&params, record, sizeof params);
    if (params.size != save_dialog_params_size) raise(error_bad_parameter);
    std::u16string proposed = params.initial_name != nullptr ? checked(params.initial_name).text : u"";
    *state().out << "[save dialog] " << to_utf8(proposed) << '\n';
    auto& answers = state().save_answers;
    std::optional<std::string> answer;
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    if (!answer) return 0;
    state().paths.push_back(std::make_unique<Path_object>(Path_object{*answer}));
    *out = state().paths.back().get();
    if (fs != nullptr) *fs = nullptr;
    return 1;
}

}  // namespace

void queue_save_dialog_answer(std::optional<std::string> path)
{
    state().save_answers.push_back(std::move(path));
}

void serve_save_entries()
{
    serve<Table_id::AcroView, 210>(view_save);
    serve<Table_id::AcroView, 490>(view_save_dialog);
}

}  // namespace host
