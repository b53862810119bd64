#!/usr/bin/python3
"""Whether a whole run of Trevalo succeeded, from what it left beside the program: exit code 0,
the result "Concluído com sucesso. Consulte o log para detalhes.", every step of the profile
started (ten for the server, two for the workstation), every success message that the profile's
steps log, in the flow's order, no failure message in the run log, the screenshot of the window,
and neither password of the run (TREVALO_PRODUCT_PASS, TREVALO_FTP_PASS) anywhere in the log.
A step that logs a failure and goes on (DISM that failed, no update found) still lacks its success
message, so the run fails the check whatever words the failure uses.
The machine's .NET Framework 3.5: "ativar" when it is missing, so the installer step must enable
it through DISM; "presente" when the machine has it, so that nothing is enabled.
The checks made before the run: at least one "VERIFICACAO: " entry, each with OK, AVISO or FALHA,
the step it concerns and a reason, all before the first step starts, and none FALHA.
"retomada" (a server run taken up after it stopped at its second step): the database step is not
run again but said to be done already, so its messages are not looked for and nine steps start.
Prints what is wrong and exits 1. Used by scripts/rehearsal and scripts/windows-run.
Usage: check-run.py RUN_LOG EXIT_CODE servidor|estacao ativar|presente [retomada]"""
import os
import re
import sys

if (len(sys.argv) not in (5, 6) or sys.argv[3] not in ("servidor", "estacao") or sys.argv[4] not in ("ativar", "presente")
        or sys.argv[5:] not in ([], ["retomada"])):
    print(__doc__.rsplit("\n", 1)[-1], file=sys.stderr)
    sys.exit(64)
log, rc, perfil, net35 = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
retomada = sys.argv[5:] == ["retomada"]
pasta = os.path.dirname(log)
texto = open(log, encoding="utf-8", errors="replace").read() if os.path.isfile(log) else ""

# The run log's messages, each from its timestamped entry ("2026-12-16T10:00:00.000 texto"); a
# message of several lines keeps its following lines.
mensagens = []
for linha in texto.replace("\r\n", "\n").removesuffix("\n").split("\n"):
    if len(linha) > 19 and linha[4] == "-" and linha[10] == "T":
        mensagens.append(linha.partition(" ")[2])
    elif mensagens:
        mensagens[-1] += "\n" + linha


def exata(t):
    return ("exata", t)


def padrao(p):
    return ("padrao", re.compile(p, re.S))


NET35_FALTA = "O recurso do Windows .NET Framework 3.5 não está ativado."
NET35_ATIVADO = "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso."
net35 = [exata(NET35_FALTA), exata(NET35_ATIVADO)] if net35 == "ativar" else []
INSTALADO = exata("O sistema Solvena foi instalado com sucesso!")
ATUALIZADO = exata("O sistema Solvena foi atualizado com sucesso!")
if perfil == "servidor":
    sucessos = [
        padrao(r"Arquivo \S.* baixado com sucesso para C:\\Reruzire\\Dados\\[^\\]+"),
        padrao(r"Arquivo C:\\Reruzire\\Dados\\[^\\]+ descompactado com sucesso\."),
        padrao(r"O caminho da pasta Atualiza na rede é:\n\\\\[^\\]+\\Atualiza"),
        exata("O arquivo de instalação foi baixado com sucesso!"),
        exata("O arquivo de atualização foi baixado com sucesso!"),
        *net35,
        INSTALADO,
        ATUALIZADO,
        exata("Servidor de Banco de Dados configurado com sucesso!"),
        exata("Utilitário Configurar Atualização no Solvena configurado com sucesso!"),
        exata("Gerenciador de Atualizações configurado com sucesso!"),
        exata("Agendador de Backup configurado com sucesso!"),
        exata("Agente de comunicação configurado com sucesso!"),
        exata("Agente de Execução do Assistente Virtual configurado com sucesso!"),
    ]
    esperadas = 10
    if retomada:
        # The first run shared the folder before its downloads failed: the resumed one finds the
        # share there.
        sucessos = [exata("A pasta Atualiza já está compartilhada. Prosseguindo com o download dos arquivos."),
                    *sucessos[3:]]
        esperadas = 9
else:
    sucessos = [*net35, INSTALADO, ATUALIZADO]
    esperadas = 2


def casa(esperada, msg):
    tipo, valor = esperada
    return msg == valor if tipo == "exata" else valor.fullmatch(msg) is not None


problemas = []
if rc != 0:
    problemas.append("código de saída %d" % rc)
etapas = sum(1 for m in mensagens if m.startswith("INICIO_ETAPA: "))
if etapas != esperadas:
    problemas.append("%d de %d etapas" % (etapas, esperadas))
# Each success message after the one before it.
pos = 0
for esperada in sucessos:
    achada = next((i for i in range(pos, len(mensagens)) if casa(esperada, mensagens[i])), None)
    if achada is None:
        tipo, valor = esperada
        problemas.append("mensagem de sucesso ausente ou fora de ordem: " + (valor if tipo == "exata" else valor.pattern))
    else:
        pos = achada + 1
if not net35 and NET35_FALTA in mensagens:
    problemas.append(".NET Framework 3.5 dado como ausente numa máquina que o tem")
for m in mensagens:
    if any(f in m for f in ("Não foi possível", "Não foi encontrad", "Ocorreu um erro", "Erro ao ", "Houve um erro")):
        problemas.append("falha no log: " + m.strip())
primeira = next((i for i, m in enumerate(mensagens) if m.startswith("INICIO_ETAPA: ")), len(mensagens))
verificacao = re.compile(r"VERIFICACAO: (OK|AVISO|FALHA) \| (máquina|etapa \d+ – [^|]+) \| [^:]+: .+", re.S)
verificacoes = [(i, m) for i, m in enumerate(mensagens) if m.startswith("VERIFICACAO: ")]
if not verificacoes:
    problemas.append("nenhuma verificação antes do início (VERIFICACAO:)")
for i, m in verificacoes:
    if not verificacao.fullmatch(m):
        problemas.append("verificação malformada: " + m)
    if i > primeira:
        problemas.append("verificação depois do início da primeira etapa: " + m)
    if m.startswith("VERIFICACAO: FALHA"):
        problemas.append("verificação com FALHA numa execução que terminou bem: " + m)
if retomada:
    # The skipped step says when the earlier run ended it.
    for padrao in (r"RETOMADA: execução anterior retomada a partir da etapa 2",
                   r"ETAPA_RETOMADA: Etapa 1/10 já concluída na execução anterior \(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}\): "
                   r"Baixar arquivo de Banco de Dados\.",
                   r"FIM_ETAPA: 1/10 Baixar arquivo de Banco de Dados \| concluída na execução anterior, em "
                   r"\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}"):
        if not any(re.match(padrao, m) for m in mensagens):
            problemas.append("ausente: " + padrao)
    if "INICIO_ETAPA: Baixar arquivo de Banco de Dados" in mensagens:
        problemas.append("a etapa do banco de dados foi executada de novo")
resultado = os.path.join(pasta, "Trevalo-resultado.txt")
lido = open(resultado, encoding="utf-8").read() if os.path.isfile(resultado) else ""
if "Concluído com sucesso. Consulte o log para detalhes." not in lido:
    problemas.append("resultado: " + (lido.strip() or "nenhum"))
captura = os.path.join(pasta, "Trevalo-execucao.png")
if not os.path.isfile(captura) or open(captura, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
    problemas.append("sem captura de tela (PNG) em " + captura)
for variavel, qual in (("TREVALO_PRODUCT_PASS", "do produto"), ("TREVALO_FTP_PASS", "do FTP")):
    senha = os.environ.get(variavel, "")
    if senha and senha in texto:
        problemas.append("a senha %s está no log" % qual)
for p in problemas:
    print("verificação: " + p, file=sys.stderr)
sys.exit(1 if problemas else 0)
