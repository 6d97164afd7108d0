"""A cap on the connections a threading server serves at once."""

import threading


class ConnectionLimit:
    """Mixed in before a socketserver threading server: beyond `max_connections` open at
    once, a new connection is closed at once instead of getting a thread of its own."""

    max_connections = 64

    def __init__(self, *args, **kwargs):
        self._connection_slots = threading.BoundedSemaphore(self.max_connections)
        super().__init__(*args, **kwargs)

    def process_request(self, request, client_address):
        if not self._connection_slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._connection_slots.release()
