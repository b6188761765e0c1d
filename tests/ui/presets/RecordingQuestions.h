#pragma once
// A question port that records what is asked and lets the test answer, with no box and no
// modal loop. A withdrawn question is marked so.
#include <memory>
#include <optional>
#include <vector>

#include "ui/presets/QuestionPort.h"

namespace zr::ui::presets::test {

class RecordingQuestions final : public QuestionPort {
public:
    struct Record {
        Question question;
        Answer answered;
        bool open = true;
        bool withdrawn = false;
    };

    std::unique_ptr<Asked> ask(QWidget*, const Question& question, Answer answered) override {
        records.push_back(std::make_shared<Record>(Record{question, std::move(answered)}));
        return std::make_unique<Handle>(records.back());
    }

    // The question asked last; fails the test when there is none.
    Record& last() { return *records.back(); }
    bool anyOpen() const {
        for (const auto& record : records)
            if (record->open) return true;
        return false;
    }
    // Answers the last question with a button, or with no button at all.
    void answer(std::optional<int> button) {
        auto record = records.back();
        if (!record->open) return;
        record->open = false;
        record->answered(button);
    }
    // The button of the last question whose text is `text`.
    int button(const QString& text) {
        const auto& buttons = last().question.buttons;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].text == text) return int(i);
        return -1;
    }

    std::vector<std::shared_ptr<Record>> records;

private:
    class Handle final : public Asked {
    public:
        explicit Handle(std::shared_ptr<Record> record) : record_(std::move(record)) {}
        ~Handle() override {
            if (record_->open) {
                record_->open = false;
                record_->withdrawn = true;
            }
        }

    private:
        std::shared_ptr<Record> record_;
    };
};

}  // namespace zr::ui::presets::test
