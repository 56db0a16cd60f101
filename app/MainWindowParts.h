#pragma once

#include <array>
#include <string_view>

// The main window's parts as the design gives them, in their declared order: what each toolkit's
// window is built from, so the windows cannot drift apart. Geometry is in client pixels at 96
// pixels per inch; texts are UTF-8.
namespace main_window {

enum class Kind { StepButton, CloseButton, SpeedButton, Edit, Label, Bevel, OpenDialog };

struct Part {
    const char* name;
    Kind kind;
    int left, top, width, height;
    const char* text;
    int tabOrder; // -1: not a tab stop
    int step;     // 1 to 5 for a step button, else 0
};

inline constexpr const char* caption = "Corrigex base de dados";
inline constexpr int left = 192, top = 110;
inline constexpr int clientWidth = 536, clientHeight = 299;
inline constexpr const char* fontFace = "MS Sans Serif";
inline constexpr int fontPixels = 11;

inline constexpr const char* openDialogFilterName = "InterBase Files";
inline constexpr const char* openDialogPattern = "*.gdb";

inline constexpr const char* toolsNote =
    "Caso dê erro pegar o GBAK.exe, GFIX.EXE e o FBCliente.dll do diretório "
    "Arq.Progr\\Firebird\\Bin e copiar no diretório do CorrigexBase";

inline constexpr std::array<Part, 21> parts = {{
    {"BitBtn1", Kind::StepButton, 40, 86, 113, 25, "Passo 1", 0, 1},
    {"BitBtn2", Kind::StepButton, 40, 118, 113, 25, "Passo 2", 1, 2},
    {"BitBtn3", Kind::StepButton, 40, 150, 113, 25, "Passo 3", 2, 3},
    {"BitBtn4", Kind::StepButton, 40, 182, 113, 25, "Passo 4", 3, 4},
    {"BitBtn5", Kind::StepButton, 40, 214, 113, 25, "Passo 5", 4, 5},
    {"Edit1", Kind::Edit, 40, 10, 257, 21, "", 5, 0},
    {"Bevel1", Kind::Bevel, 2, 72, 532, 176, "", -1, 0},
    {"BitBtn6", Kind::CloseButton, 232, 260, 75, 25, "&Sair", 6, 0},
    {"SpeedButton1", Kind::SpeedButton, 296, 10, 23, 22, "...", -1, 0},
    {"OpenDialog1", Kind::OpenDialog, 0, 0, 0, 0, "", -1, 0},
    {"Label1", Kind::Label, 168, 90, 123, 13, "Análise de Base de dados", -1, 0},
    {"Label2", Kind::Label, 168, 122, 132, 13, "Correção de Base de dados", -1, 0},
    {"Label3", Kind::Label, 168, 154, 235, 13, "Backup especial para excluir possíveis problemas",
     -1, 0},
    {"Label4", Kind::Label, 168, 186, 280, 13,
     "Restaura backup especial para excluir possíveis problemas", -1, 0},
    {"Label5", Kind::Label, 168, 218, 340, 13,
     "Analisa se restauração de backup foi concluída realmente com sucesso", -1, 0},
    {"Bevel2", Kind::Bevel, 160, 86, 369, 25, "", -1, 0},
    {"Bevel3", Kind::Bevel, 159, 118, 369, 25, "", -1, 0},
    {"Bevel4", Kind::Bevel, 159, 150, 369, 25, "", -1, 0},
    {"Bevel5", Kind::Bevel, 159, 182, 369, 25, "", -1, 0},
    {"Bevel6", Kind::Bevel, 159, 214, 369, 25, "", -1, 0},
    // The red note wraps within its width; its shown height follows the wrapped text.
    {"Label6", Kind::Label, 336, 8, 169, 60, toolsNote, -1, 0},
}};

inline constexpr const char* redNoteName = "Label6";

// The caption beside the step's button: Label1 to Label5.
inline const char* stepCaption(int step) {
    const char name[] = {'L', 'a', 'b', 'e', 'l', char('0' + step), '\0'};
    for (const Part& part : parts)
        if (std::string_view(part.name) == name)
            return part.text;
    return "";
}

} // namespace main_window
