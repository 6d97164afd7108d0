"""The small HTML pages the program opens in the browser."""

from html import escape

STYLE = """
body { font-family: sans-serif; margin: 0; background: #f4f6f8; color: #1d2733; }
header { background: #1d3f5e; color: #fff; padding: 18px 32px; font-size: 20px; }
main { max-width: 720px; margin: 24px auto; background: #fff; padding: 24px 32px;
       border-radius: 6px; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
h1 { font-size: 22px; margin-top: 0; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid #dde3e9; }
.note { color: #5b6b7b; font-size: 13px; }
"""

FAQ = [
    ("What does Corvalis do?",
     "It sends your torrent client's traffic through one of our tunnel servers, so peers see "
     "the server's address instead of yours."),
    ("Which encryption level should I choose?",
     "High keeps an SSH tunnel to the server; Standard connects your client straight to the "
     "server's proxy. High is the safer choice."),
    ("How is the server chosen?",
     "Automatically by the lowest latency, by you from the list, or at every start."),
]

SUBSCRIPTION_NAMES = {1: "BA", 2: "VPN", 3: "BA and VPN"}


def _page(title, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            f"<title>{escape(title)} - Corvalis</title><style>{STYLE}</style></head>"
            f"<body><header>Corvalis</header><main><h1>{escape(title)}</h1>{body}</main>"
            "</body></html>\n").encode("utf-8")


def site_root():
    return _page("Corvalis service",
                 "<p>Private torrent downloads through our tunnel servers.</p>"
                 "<p class=\"note\">This is the local stand-in of the service: it answers on "
                 "loopback only.</p>")


def forgot_password():
    return _page("Forgot your password?",
                 "<p>Enter the e-mail address of your account and we will send you a link to "
                 "choose a new password.</p><p class=\"note\">The local stand-in sends no "
                 "e-mail; accounts are managed with its command line.</p>")


def registration():
    return _page("Create a new account",
                 "<p>Choose an account name and a password, then pick a subscription.</p>"
                 "<p class=\"note\">The local stand-in creates accounts with its command line: "
                 "<code>localservice/service add-account</code>.</p>")


def faq(account):
    items = "".join(f"<h3>{escape(q)}</h3><p>{escape(a)}</p>" for q, a in FAQ)
    return _page("Frequently asked questions",
                 f"<p class=\"note\">Signed in as {escape(account['name'])}.</p>{items}")


def support(account):
    return _page("Support",
                 f"<p>Hello {escape(account['name'])}, tell us what went wrong: the Help page "
                 "of Corvalis sends your question straight to us, together with the program's "
                 "version and your system's name.</p>")


def profile(account):
    rows = "".join(
        f"<tr><td>{escape(SUBSCRIPTION_NAMES.get(sub['type'], str(sub['type'])))}</td>"
        f"<td>{'Active' if sub['status'] == 1 else 'Inactive'}</td>"
        f"<td>{escape(sub['cdate'])}</td><td>{escape(sub['nextpayment'] or '-')}</td>"
        f"<td>{escape(sub['canceldate'] or '-')}</td></tr>"
        for sub in account["subscriptions"])
    if not rows:
        rows = "<tr><td colspan=\"5\">No subscription</td></tr>"
    return _page("Your profile",
                 f"<p>Account: <b>{escape(account['name'])}</b></p>"
                 "<table><tr><th>Service</th><th>Status</th><th>Start date</th>"
                 f"<th>Next payment</th><th>End date</th></tr>{rows}</table>")
