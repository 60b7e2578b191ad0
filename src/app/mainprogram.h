#pragma once

#include <memory>

namespace korvo {

class Form1;
class TerminationWatch;

// What the executable runs: the main window with the speech side wired in.
class MainProgram
{
public:
    MainProgram();
    ~MainProgram();

    // Runs the start-up sequence and shows the main window; false when the program must end.
    bool start();
    Form1& window();

private:
    std::unique_ptr<Form1> m_window;
    std::unique_ptr<TerminationWatch> m_termination;
};

} // namespace korvo
